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

// KWin's palette for the window's title bar, named again for each surface that
// Qt gives the window: a new one when the window is shown again, and new ones
// for all windows when Qt reconnects to a compositor that restarted (as KWin
// does after a crash in a Plasma session). The palette of a surface that went
// is released: KWin would otherwise keep it for the life of the program.
class DecorationPalette : public QObject
{
    Q_OBJECT

public:
    explicit DecorationPalette(QWidget& window) : QObject(&window), window(window)
    {
        window.installEventFilter(this);
        window.windowHandle()->installEventFilter(this);
    }
    ~DecorationPalette() override { release(); }

    void name(const QByteArray& new_scheme)
    {
        scheme = new_scheme;
        if (palette)
            send_scheme();
        else
            follow_surface();
    }

protected:
    // Qt destroys the surface when the window is hidden, and shows every new
    // surface (a reconnect's too) through an expose.
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Hide)
            release();
        else if (event->type() == QEvent::Expose)
            follow_surface();
        return false;
    }

private:
    // The display and the surface are compared together: a reconnect makes a
    // new display, whose new surface may have the address of an old one.
    void follow_surface()
    {
        QPlatformNativeInterface* native = QGuiApplication::platformNativeInterface();
        QWindow* handle = window.windowHandle();
        if (!native || !handle)
            return;
        auto* display = static_cast<wl_display*>(native->nativeResourceForIntegration("wl_display"));
        auto* surface = static_cast<wl_surface*>(native->nativeResourceForWindow("surface", handle));
        if (!display || !surface || (display == named_display && surface == named_surface))
            return;
        release();
        org_kde_kwin_server_decoration_palette_manager* manager = palette_manager(display);
        if (!manager)
            return;
        palette = org_kde_kwin_server_decoration_palette_manager_create(manager, surface);
        named_display = display;
        named_surface = surface;
        send_scheme();
    }

    void send_scheme()
    {
        org_kde_kwin_server_decoration_palette_set_palette(palette, scheme.constData());
        wl_display_flush(named_display);
    }

    void release()
    {
        if (palette)
            org_kde_kwin_server_decoration_palette_release(palette);
        palette = nullptr;
        named_display = nullptr;
        named_surface = nullptr;
    }

    QWidget& window;
    QByteArray scheme;
    org_kde_kwin_server_decoration_palette* palette = nullptr;
    wl_display* named_display = nullptr;
    wl_surface* named_surface = nullptr;
};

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
    if (!matches || !window.windowHandle())
        return;
    auto* palette = window.findChild<DecorationPalette*>(QString(), Qt::FindDirectChildrenOnly);
    if (!palette)
        palette = new DecorationPalette(window);
    palette->name(scheme);
}

#include "kwin_palette.moc"
