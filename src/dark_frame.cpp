#include "dark_frame.h"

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
#include <QWindow>
#include <qpa/qplatformnativeinterface.h>
#include <xcb/xcb.h>

#include "server-decoration-palette-client-protocol.h"

#include <cstdlib>
#include <cstring>
#endif

void use_dark_palette()
{
    if (!QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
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

// KWin's palette for the title bar of one of the window's surfaces (Qt makes
// a new surface each time the window is shown again), released with the window.
class DecorationPalette : public QObject
{
    Q_OBJECT

public:
    DecorationPalette(QWidget& window, wl_surface* surface, org_kde_kwin_server_decoration_palette* palette)
        : QObject(&window), surface(surface), palette(palette)
    {
    }
    ~DecorationPalette() override { org_kde_kwin_server_decoration_palette_release(palette); }

    wl_surface* const surface;

private:
    org_kde_kwin_server_decoration_palette* const palette;
};

void remember_palette_manager(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t)
{
    auto* manager = static_cast<org_kde_kwin_server_decoration_palette_manager**>(data);
    if (!*manager && std::strcmp(interface, org_kde_kwin_server_decoration_palette_manager_interface.name) == 0)
        *manager = static_cast<org_kde_kwin_server_decoration_palette_manager*>(
            wl_registry_bind(registry, name, &org_kde_kwin_server_decoration_palette_manager_interface, 1));
}

void ignore_removal(void*, wl_registry*, uint32_t) {}

// KWin's palette manager, or null where the compositor has none. Its objects
// live on a queue of their own, so that the display's events stay Qt's to dispatch.
org_kde_kwin_server_decoration_palette_manager* bind_palette_manager(wl_display* display, wl_event_queue* queue)
{
    auto* display_on_queue = static_cast<wl_display*>(wl_proxy_create_wrapper(display));
    wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(display_on_queue), queue);
    wl_registry* registry = wl_display_get_registry(display_on_queue);
    wl_proxy_wrapper_destroy(display_on_queue);

    static const wl_registry_listener listener{remember_palette_manager, ignore_removal};
    org_kde_kwin_server_decoration_palette_manager* manager = nullptr;
    wl_registry_add_listener(registry, &listener, &manager);
    wl_display_roundtrip_queue(display, queue);
    wl_registry_destroy(registry);
    return manager;
}

// On Wayland KWin draws the title bar in the colour scheme the window names
// through its palette protocol; other compositors lack the protocol.
void ask_kwin_for_palette(QWidget& window, const QByteArray& scheme)
{
    QPlatformNativeInterface* native = QGuiApplication::platformNativeInterface();
    QWindow* handle = window.windowHandle();
    if (!native || !handle)
        return;
    auto* display = static_cast<wl_display*>(native->nativeResourceForIntegration("wl_display"));
    auto* surface = static_cast<wl_surface*>(native->nativeResourceForWindow("surface", handle));
    if (!display || !surface)
        return;
    auto* held = window.findChild<DecorationPalette*>(QString(), Qt::FindDirectChildrenOnly);
    if (held && held->surface == surface)
        return;
    delete held;

    wl_event_queue* queue = wl_display_create_queue(display);
    if (auto* manager = bind_palette_manager(display, queue)) {
        auto* palette = org_kde_kwin_server_decoration_palette_manager_create(manager, surface);
        // The palette has no events, so it needs no queue of its own.
        wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(palette), nullptr);
        org_kde_kwin_server_decoration_palette_set_palette(palette, scheme.constData());
        org_kde_kwin_server_decoration_palette_manager_destroy(manager);
        new DecorationPalette(window, surface, palette);
        wl_display_flush(display);
    }
    wl_event_queue_destroy(queue);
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
    const QString platform = QGuiApplication::platformName();
    if (platform == QLatin1String("xcb"))
        mark_x11_window(window, scheme);
    else if (platform.startsWith(QLatin1String("wayland")) && !scheme.isEmpty())
        ask_kwin_for_palette(window, scheme);
    // The offscreen platform has no title bar.
}

bool resets_frame(const QByteArray&, const void*)
{
    return false;
}

#include "dark_frame.moc"

#endif
