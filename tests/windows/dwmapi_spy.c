/* A stand-in for dwmapi.dll that the Windows check puts beside stats.exe: it
 * writes every DwmSetWindowAttribute call to the file named by DWM_SPY_LOG, as
 * "window<TAB>title<TAB>attribute<TAB>value" (the value read as a BOOL), which
 * Wine's relay trace cannot show. With DWM_SPY_BEFORE_20H1 set it refuses the
 * attribute 20, as Windows 10 builds before 20H1 do. The other functions that
 * Qt imports answer as a system without composition effects would. Their
 * declarations are not taken from dwmapi.h, which declares them imported. */
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>

HRESULT WINAPI DwmSetWindowAttribute(HWND window, DWORD attribute, LPCVOID value, DWORD size)
{
    if (attribute == 20 && getenv("DWM_SPY_BEFORE_20H1"))
        return E_INVALIDARG;
    const char* path = getenv("DWM_SPY_LOG");
    FILE* log = path ? fopen(path, "a") : NULL;
    if (log) {
        char title[256] = "";
        GetWindowTextA(window, title, sizeof title);
        fprintf(log, "%p\t%s\t%lu\t%ld\n", (void*)window, title, (unsigned long)attribute,
                size == sizeof(BOOL) ? (long)*(const BOOL*)value : -1L);
        fclose(log);
    }
    return S_OK;
}

HRESULT WINAPI DwmGetWindowAttribute(HWND window, DWORD attribute, PVOID value, DWORD size)
{
    (void)window, (void)attribute, (void)value, (void)size;
    return E_NOTIMPL;
}

HRESULT WINAPI DwmIsCompositionEnabled(BOOL* enabled)
{
    *enabled = FALSE;
    return S_OK;
}

HRESULT WINAPI DwmEnableBlurBehindWindow(HWND window, const void* blur)
{
    (void)window, (void)blur;
    return E_NOTIMPL;
}

HRESULT WINAPI DwmExtendFrameIntoClientArea(HWND window, const void* margins)
{
    (void)window, (void)margins;
    return E_NOTIMPL;
}

HRESULT WINAPI DwmFlush(void)
{
    return S_OK;
}

BOOL WINAPI DwmDefWindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam, LRESULT* result)
{
    (void)window, (void)message, (void)wparam, (void)lparam, (void)result;
    return FALSE;
}
