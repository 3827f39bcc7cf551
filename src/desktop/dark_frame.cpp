#include "dark_frame.h"

#include "platform.h"

#include <QApplication>
#include <QGuiApplication>
#include <QPalette>
#include <QWidget>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <dwmapi.h>
#else
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <xcb/xcb.h>

#include "kwin_palette.h"

#include <cstdlib>
#include <cstring>
#endif

void use_dark_palette()
{
    if (!on_wayland())
        return;
    QPalette palette = QApplication::palette();
    for (const auto group : {QPalette::Active, QPalette::Inactive}) {
        palette.setColor(group, QPalette::Window, QColor(0x12, 0x12, 0x12));
        palette.setColor(group, QPalette::WindowText, QColor(0xff, 0xff, 0xff));
    }
    palette.setColor(QPalette::Disabled, QPalette::Window, QColor(0x1e, 0x1e, 0x1e));
    palette.setColor(QPalette::Disabled, QPalette::WindowText, QColor(0x88, 0x88, 0x88));
    QApplication::setPalette(palette);
}

#ifdef _WIN32

void ask_for_dark_frame(QWidget& window)
{
    const auto handle = reinterpret_cast<HWND>(window.internalWinId());
    if (!handle)
        return;
    const BOOL dark = TRUE;
    // DWMWA_USE_IMMERSIVE_DARK_MODE is 20; the Windows 10 builds before 20H1 know it as 19.
    if (FAILED(DwmSetWindowAttribute(handle, 20, &dark, sizeof dark)))
        DwmSetWindowAttribute(handle, 19, &dark, sizeof dark);
}

bool resets_frame(const QByteArray& event_type, const void* message)
{
    if (event_type != "windows_generic_MSG")
        return false;
    const UINT kind = static_cast<const MSG*>(message)->message;
    return kind == WM_SETTINGCHANGE || kind == WM_THEMECHANGED;
}

#else

namespace {

xcb_atom_t atom(xcb_connection_t* connection, const char* name)
{
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t found = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return found;
}

void set_text_property(xcb_connection_t* connection, xcb_window_t window, const char* name, const char* type,
                       const QByteArray& value)
{
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, atom(connection, name), atom(connection, type), 8,
                        static_cast<uint32_t>(value.size()), value.constData());
}

// The colour scheme installed with the program, in ../share beside its folder;
// empty when it is not there.
QByteArray colour_scheme_path()
{
    const QFileInfo scheme(QDir(QCoreApplication::applicationDirPath())
                               .filePath(QStringLiteral("../share/quentova-stats/QUENTOVA.colors")));
    return scheme.isFile() ? QFile::encodeName(scheme.canonicalFilePath()) : QByteArray();
}

// GNOME's window manager on Debian 12 reads the first hint; KWin the second.
void mark_x11_window(QWidget& window, const QByteArray& scheme)
{
    const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!connection || !window.internalWinId())
        return;
    const auto id = static_cast<xcb_window_t>(window.internalWinId());
    set_text_property(connection, id, "_GTK_THEME_VARIANT", "UTF8_STRING", QByteArrayLiteral("dark"));
    if (!scheme.isEmpty())
        set_text_property(connection, id, "_KDE_NET_WM_COLOR_SCHEME", "STRING", scheme);
    xcb_flush(connection);
}

} // namespace

void ask_for_dark_frame(QWidget& window)
{
    static const QByteArray scheme = colour_scheme_path();
    if (QGuiApplication::platformName() == QLatin1String("xcb"))
        mark_x11_window(window, scheme);
    else if (on_wayland() && !scheme.isEmpty())
        ask_kwin_for_palette(window, scheme);
    // The offscreen platform has no title bar.
}

bool resets_frame(const QByteArray&, const void*)
{
    return false;
}

#endif
