#pragma once

#include "alerts/off_air.h"
#include "alerts/voice.h"

#include <QObject>

#include <list>

class QSystemTrayIcon;
class QWidget;

// Tells the desktop when the stream goes off air and when it comes back, as
// decided by next_off_air, when this monitor is the server's one voice: a
// notification (org.freedesktop.Notifications on Linux, critical so that it
// stays until it is closed, and withdrawn when the stream returns; the
// notification-area icon's message on Windows, where the icon stays while the
// program runs), and the taskbar entry asks for attention until the window is
// activated. Never waits on the desktop, and shows nothing where the desktop
// has no way to.
class OffAirAlerts : public QObject
{
public:
    // `history_folder`: where the monitors of one history agree on who announces.
    OffAirAlerts(QWidget& window, const QString& history_folder);

    void refreshed(const ServerKey& server, const Refresh& refresh);
    // Whether the server was seen on air, so that its outages are watched.
    bool watches(const ServerKey& server) const { return state.servers.contains(server); }

private:
    // A "Transmisión caída" notification on the screen, or on its way there.
    struct ShownOffAir
    {
        ServerKey server;
        std::optional<uint> id; // the service's id, once it has answered
        bool withdrawn = false; // to be closed as soon as the id comes
    };

    void announce(const Announcement& announcement);
    void ask_capabilities();
    void notify(const Announcement& announcement);
    void withdraw_off_air(const ServerKey& server);
    void close_notification(uint id);

    QWidget& window;
    OffAirState state;
    AnnouncerVoice voice;
    std::list<ShownOffAir> shown;    // a list: the service's answer finds its entry by a kept iterator
    bool body_markup = true;         // the service reads the body as mark-up
    QSystemTrayIcon* tray = nullptr; // Windows only
};
