#include "kwin_palette.h"

#include <QEvent>
#include <QGuiApplication>
#include <QVersionNumber>
#include <QWidget>
#include <QWindow>
#include <qpa/qplatformnativeinterface.h>

#include "server-decoration-palette-client-protocol.h"

#include <cstring>

namespace {

// KWin's palette for the title bar of the window's surface of now, released
// when the window is hidden (Qt destroys the surface then, and makes a new one
// when the window is shown again) or goes.
class DecorationPalette : public QObject
{
    Q_OBJECT

public:
    DecorationPalette(QWidget& window, org_kde_kwin_server_decoration_palette* palette)
        : QObject(&window), palette(palette)
    {
        window.installEventFilter(this);
    }
    ~DecorationPalette() override { org_kde_kwin_server_decoration_palette_release(palette); }

    void name(const QByteArray& scheme)
    {
        org_kde_kwin_server_decoration_palette_set_palette(palette, scheme.constData());
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Hide) {
            setParent(nullptr); // not the palette of the next surface
            deleteLater();
        }
        return false;
    }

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

// KWin's palette manager, or null where the compositor has none. The registry
// is read on a queue of its own, so that the display's events stay Qt's to
// dispatch; the manager, which has no events, then goes to the display's queue.
org_kde_kwin_server_decoration_palette_manager* bind_palette_manager(wl_display* display)
{
    wl_event_queue* queue = wl_display_create_queue(display);
    auto* display_on_queue = static_cast<wl_display*>(wl_proxy_create_wrapper(display));
    wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(display_on_queue), queue);
    wl_registry* registry = wl_display_get_registry(display_on_queue);
    wl_proxy_wrapper_destroy(display_on_queue);

    static const wl_registry_listener listener{remember_palette_manager, ignore_removal};
    org_kde_kwin_server_decoration_palette_manager* manager = nullptr;
    wl_registry_add_listener(registry, &listener, &manager);
    wl_display_roundtrip_queue(display, queue);
    wl_registry_destroy(registry);
    if (manager)
        wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(manager), nullptr);
    wl_event_queue_destroy(queue);
    return manager;
}

// The palette manager of the display, bound once: neither the registry nor the
// manager has a request that makes KWin forget it.
org_kde_kwin_server_decoration_palette_manager* palette_manager(wl_display* display)
{
    static wl_display* bound_display = nullptr;
    static org_kde_kwin_server_decoration_palette_manager* manager = nullptr;
    if (display != bound_display) {
        bound_display = display;
        manager = bind_palette_manager(display);
    }
    return manager;
}

} // namespace

bool native_interface_matches(const QVersionNumber& built, const QVersionNumber& running)
{
    static const QList<QVersionNumber> compared{QVersionNumber(6, 4), QVersionNumber(6, 8)};
    const QVersionNumber built_minor(built.majorVersion(), built.minorVersion());
    const QVersionNumber running_minor(running.majorVersion(), running.minorVersion());
    return built_minor == running_minor || (compared.contains(built_minor) && compared.contains(running_minor));
}

void ask_kwin_for_palette(QWidget& window, const QByteArray& scheme)
{
    static const bool matches = native_interface_matches(QVersionNumber(QT_VERSION_MAJOR, QT_VERSION_MINOR),
                                                         QVersionNumber::fromString(qVersion()));
    QPlatformNativeInterface* native = QGuiApplication::platformNativeInterface();
    QWindow* handle = window.windowHandle();
    if (!matches || !native || !handle)
        return;
    auto* display = static_cast<wl_display*>(native->nativeResourceForIntegration("wl_display"));
    auto* surface = static_cast<wl_surface*>(native->nativeResourceForWindow("surface", handle));
    if (!display || !surface)
        return;
    auto* held = window.findChild<DecorationPalette*>(QString(), Qt::FindDirectChildrenOnly);
    if (!held) {
        org_kde_kwin_server_decoration_palette_manager* manager = palette_manager(display);
        if (!manager)
            return;
        held = new DecorationPalette(window, org_kde_kwin_server_decoration_palette_manager_create(manager, surface));
    }
    held->name(scheme);
    wl_display_flush(display);
}

#include "kwin_palette.moc"
