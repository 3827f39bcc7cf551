/* Switches the theme of Windows' apps to "light" or "dark", as the Settings app
 * does: the registry values under Themes\Personalize, then the broadcast of
 * WM_SETTINGCHANGE with "ImmersiveColorSet" that running programs react to. */
#include <windows.h>

#include <string.h>

int main(int argc, char* argv[])
{
    if (argc != 2 || (strcmp(argv[1], "light") != 0 && strcmp(argv[1], "dark") != 0))
        return 2;
    const DWORD light = strcmp(argv[1], "light") == 0;
    HKEY key;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize", 0, NULL,
                        0, KEY_SET_VALUE, NULL, &key, NULL)
        != ERROR_SUCCESS)
        return 1;
    RegSetValueExA(key, "AppsUseLightTheme", 0, REG_DWORD, (const BYTE*)&light, sizeof light);
    RegSetValueExA(key, "SystemUsesLightTheme", 0, REG_DWORD, (const BYTE*)&light, sizeof light);
    RegCloseKey(key);
    DWORD_PTR answer;
    SendMessageTimeoutW(HWND_BROADCAST, WM_SETTINGCHANGE, 0, (LPARAM)L"ImmersiveColorSet", SMTO_ABORTIFHUNG, 5000,
                        &answer);
    return 0;
}
