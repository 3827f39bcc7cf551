/* A stand-in for dwmapi.dll that the Windows check puts beside stats.exe: it
 * writes every DwmSetWindowAttribute call to the file named by DWM_SPY_LOG, as
 * "window<TAB>title<TAB>attribute<TAB>value" (the value read as a BOOL), which
 * Wine's relay trace cannot show. With DWM_SPY_BEFORE_20H1 set it refuses the
 * attribute 20, as Windows 10 builds before 20H1 do. It exports the functions
 * that the program and Qt import from dwmapi.dll; their declarations are not
 * taken from dwmapi.h, which declares them imported. */
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>

/* The dark-mode value last set on each window, which Qt reads back before it sets its own. */
static struct
{
    HWND window;
    BOOL dark;
} dark_modes[16];

static BOOL* dark_mode_of(HWND window)
{
    for (int index = 0; index < 16; ++index) {
        if (dark_modes[index].window == window || dark_modes[index].window == NULL) {
            dark_modes[index].window = window;
            return &dark_modes[index].dark;
        }
    }
    return NULL;
}

HRESULT WINAPI DwmSetWindowAttribute(HWND window, DWORD attribute, LPCVOID value, DWORD size)
{
    if (attribute == 20 && getenv("DWM_SPY_BEFORE_20H1"))
        return E_INVALIDARG;
    const char* path = getenv("DWM_SPY_LOG");
    FILE* log = path ? fopen(path, "ab") : NULL;
    if (log) {
        char title[256] = "";
        GetWindowTextA(window, title, sizeof title);
        fprintf(log, "%p\t%s\t%lu\t%ld\n", (void*)window, title, (unsigned long)attribute,
                size == sizeof(BOOL) ? (long)*(const BOOL*)value : -1L);
        fclose(log);
    }
    BOOL* dark = dark_mode_of(window);
    if ((attribute == 19 || attribute == 20) && size == sizeof(BOOL) && dark)
        *dark = *(const BOOL*)value;
    return S_OK;
}

HRESULT WINAPI DwmGetWindowAttribute(HWND window, DWORD attribute, PVOID value, DWORD size)
{
    BOOL* dark = dark_mode_of(window);
    if ((attribute == 19 || attribute == 20) && size == sizeof(BOOL) && dark) {
        *(BOOL*)value = *dark;
        return S_OK;
    }
    return E_NOTIMPL;
}

HRESULT WINAPI DwmEnableBlurBehindWindow(HWND window, const void* blur)
{
    (void)window, (void)blur;
    return E_NOTIMPL;
}
