#include "kwin_palette.h"

#include <QGuiApplication>
#include <QWidget>
#include <QWindow>
#include <qpa/qplatformnativeinterface.h>

#include "server-decoration-palette-client-protocol.h"

#include <cstring>

namespace {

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

} // namespace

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

#include "kwin_palette.moc"
