/* Clicks a notification-area icon as the shell does for a program that asked
 * for NOTIFYICON_VERSION_4 (as Qt does): the icon's callback message, posted to
 * the window that the program named for its icon, with the point in wParam and
 * NIN_SELECT and the icon's id in lParam.
 * Usage: tray_click.exe WINDOW ID MESSAGE, each as the program gave it to
 * Shell_NotifyIconW (tests/windows/tray_spy.c logs them). */
#include <windows.h>

#include <shellapi.h>
#include <stdlib.h>

int main(int argc, char* argv[])
{
    if (argc != 4)
        return 2;
    const HWND window = (HWND)(ULONG_PTR)strtoull(argv[1], NULL, 16);
    const UINT id = (UINT)strtoul(argv[2], NULL, 0);
    const UINT message = (UINT)strtoul(argv[3], NULL, 0);
    POINT point;
    GetCursorPos(&point);
    const WPARAM where = MAKEWPARAM(point.x, point.y);
    if (!PostMessageW(window, message, where, MAKELPARAM(WM_LBUTTONDOWN, id))
        || !PostMessageW(window, message, where, MAKELPARAM(WM_LBUTTONUP, id))
        || !PostMessageW(window, message, where, MAKELPARAM(NIN_SELECT, id)))
        return 1;
    return 0;
}
