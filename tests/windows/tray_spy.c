/* A stand-in for wtsapi32.dll that the Windows check puts beside stats.exe, so
 * that it is loaded with Qt's windows platform plugin (qwindows.dll), which
 * imports it. As it is loaded it points that plugin's imports of
 * Shell_NotifyIconW (shell32) and FlashWindowEx (user32) at recorders, which
 * write each call to the file named by TRAY_SPY_LOG and then make it as asked:
 *   "notify<TAB>message<TAB>flags<TAB>tooltip<TAB>balloon title<TAB>balloon text<TAB>result
 *    <TAB>window<TAB>id<TAB>callback message<TAB>shown"
 * (the texts in UTF-8, only those the flags name, a line break written as \n;
 * the window, id and callback message that the icon's clicks are sent with;
 * "shown" or "hidden" when the call sets whether the icon is hidden),
 *   "flash<TAB>window title<TAB>flags<TAB>count".
 * The plugin asks wtsapi32.dll only whether the session is locked; the answer
 * here is that it cannot tell, which Qt takes as not locked. */
#include <windows.h>

#include <shellapi.h>
#include <stddef.h>
#include <stdio.h>
#include <stdlib.h>
#include <wchar.h>

static BOOL(WINAPI* real_notify_icon)(DWORD, PNOTIFYICONDATAW);
static BOOL(WINAPI* real_flash_window)(PFLASHWINFO);

/* Appends `text`, of at most `length` characters, to `log` in UTF-8, a line
 * break as \n and a tab as \t. */
static void write_text(FILE* log, const WCHAR* text, int length)
{
    char bytes[1024];
    const int count =
        WideCharToMultiByte(CP_UTF8, 0, text, (int)wcsnlen(text, length), bytes, sizeof bytes, NULL, NULL);
    for (int index = 0; index < count; ++index) {
        if (bytes[index] == '\n')
            fputs("\\n", log);
        else if (bytes[index] == '\t')
            fputs("\\t", log);
        else
            fputc(bytes[index], log);
    }
}

static FILE* open_log(void)
{
    const char* path = getenv("TRAY_SPY_LOG");
    return path ? fopen(path, "ab") : NULL;
}

static BOOL WINAPI record_notify_icon(DWORD message, PNOTIFYICONDATAW data)
{
    const BOOL result = real_notify_icon(message, data);
    FILE* log = open_log();
    if (log) {
        const BOOL has_balloon = data->cbSize >= offsetof(NOTIFYICONDATAW, dwInfoFlags);
        fprintf(log, "notify\t%lu\t0x%lx\t", (unsigned long)message, (unsigned long)data->uFlags);
        if (data->uFlags & NIF_TIP)
            write_text(log, data->szTip, ARRAYSIZE(data->szTip));
        fputc('\t', log);
        if (has_balloon && (data->uFlags & NIF_INFO))
            write_text(log, data->szInfoTitle, ARRAYSIZE(data->szInfoTitle));
        fputc('\t', log);
        if (has_balloon && (data->uFlags & NIF_INFO))
            write_text(log, data->szInfo, ARRAYSIZE(data->szInfo));
        fprintf(log, "\t%d\t%p\t%u\t0x%x\t", (int)result, (void*)data->hWnd, data->uID, data->uCallbackMessage);
        if ((data->uFlags & NIF_STATE) && (data->dwStateMask & NIS_HIDDEN))
            fputs(data->dwState & NIS_HIDDEN ? "hidden" : "shown", log);
        fputc('\n', log);
        fclose(log);
    }
    return result;
}

static BOOL WINAPI record_flash_window(PFLASHWINFO info)
{
    FILE* log = open_log();
    if (log) {
        WCHAR title[256] = L"";
        GetWindowTextW(info->hwnd, title, ARRAYSIZE(title));
        fputs("flash\t", log);
        write_text(log, title, ARRAYSIZE(title));
        fprintf(log, "\t0x%lx\t%u\n", (unsigned long)info->dwFlags, info->uCount);
        fclose(log);
    }
    return real_flash_window(info);
}

/* Points the import slot of `module` that holds `real` at `recorder`. */
static void redirect_import(HMODULE module, const void* real, const void* recorder)
{
    BYTE* base = (BYTE*)module;
    const IMAGE_NT_HEADERS* headers = (const IMAGE_NT_HEADERS*)(base + ((const IMAGE_DOS_HEADER*)base)->e_lfanew);
    const IMAGE_DATA_DIRECTORY* imports = &headers->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (!imports->VirtualAddress)
        return;
    for (const IMAGE_IMPORT_DESCRIPTOR* dll = (const IMAGE_IMPORT_DESCRIPTOR*)(base + imports->VirtualAddress);
         dll->Name; ++dll) {
        for (IMAGE_THUNK_DATA* slot = (IMAGE_THUNK_DATA*)(base + dll->FirstThunk); slot->u1.Function; ++slot) {
            if ((const void*)slot->u1.Function != real)
                continue;
            DWORD protection;
            VirtualProtect(&slot->u1.Function, sizeof slot->u1.Function, PAGE_READWRITE, &protection);
            slot->u1.Function = (ULONG_PTR)recorder;
            VirtualProtect(&slot->u1.Function, sizeof slot->u1.Function, protection, &protection);
        }
    }
}

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved)
{
    (void)instance, (void)reserved;
    if (reason != DLL_PROCESS_ATTACH)
        return TRUE;
    const HMODULE plugin = GetModuleHandleW(L"qwindows.dll");
    real_notify_icon = (void*)GetProcAddress(GetModuleHandleW(L"shell32.dll"), "Shell_NotifyIconW");
    real_flash_window = (void*)GetProcAddress(GetModuleHandleW(L"user32.dll"), "FlashWindowEx");
    if (plugin && real_notify_icon && real_flash_window) {
        redirect_import(plugin, real_notify_icon, record_notify_icon);
        redirect_import(plugin, real_flash_window, record_flash_window);
    } else {
        FILE* log = open_log();
        if (log) {
            fputs("not redirected: qwindows.dll, Shell_NotifyIconW or FlashWindowEx not found\n", log);
            fclose(log);
        }
    }
    return TRUE;
}

BOOL WINAPI WTSQuerySessionInformationW(HANDLE server, DWORD session, int information, LPWSTR* buffer, DWORD* size)
{
    (void)server, (void)session, (void)information;
    *buffer = NULL;
    *size = 0;
    SetLastError(ERROR_NOT_SUPPORTED);
    return FALSE;
}

void WINAPI WTSFreeMemory(PVOID memory)
{
    (void)memory;
}
