#pragma once

#include "alerts/off_air.h"

#include <QObject>

class QSystemTrayIcon;
class QWidget;

// Tells the desktop when the stream goes off air and when it comes back, as
// decided by next_off_air: a notification (org.freedesktop.Notifications on
// Linux; the notification-area icon's message on Windows, where the icon stays
// while the program runs), and the taskbar entry asks for attention until the
// window is activated. Never holds a refresh, and shows nothing where the
// desktop has no way to.
class OffAirAlerts : public QObject
{
public:
    explicit OffAirAlerts(QWidget& window);

    void refreshed(const ServerKey& server, const Refresh& refresh);

private:
    void announce(const Announcement& announcement);

    QWidget& window;
    OffAirState state;
    QSystemTrayIcon* tray = nullptr; // Windows only
};
