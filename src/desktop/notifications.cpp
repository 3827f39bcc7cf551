#include "notifications.h"

#include <QApplication>
#include <QSystemTrayIcon>
#include <QWidget>

#ifdef Q_OS_WIN
#include <QStyle>
#include <windows.h>
#else
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QStringList>
#include <QVariantMap>
#endif

namespace {

const QString program_name = QStringLiteral("Monitor Streaming QUENTOVA");

#ifdef Q_OS_WIN

// The program's own icon, from its resources; the style's when it has none (a test program).
QIcon program_icon()
{
    const HICON icon = LoadIconW(GetModuleHandleW(nullptr), L"IDI_ICON1");
    if (icon)
        return QIcon(QPixmap::fromImage(QImage::fromHICON(icon)));
    return QApplication::style()->standardIcon(QStyle::SP_MediaVolume);
}

#else

// Asks the desktop's notification service to show the text. The call is sent
// without waiting for its answer, so that a slow or missing service never
// holds a refresh; without a session bus nothing is sent.
void notify(const NotificationText& text)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
    const QVariantMap hints{{QStringLiteral("desktop-entry"), QStringLiteral("com.quentova.stats")}};
    call << program_name << 0u << QStringLiteral("com.quentova.stats") << text.summary << text.body << QStringList()
         << hints << -1;
    bus.asyncCall(call);
}

#endif

} // namespace

OffAirAlerts::OffAirAlerts(QWidget& window) : QObject(&window), window(window)
{
#ifdef Q_OS_WIN
    tray = new QSystemTrayIcon(program_icon(), this);
    tray->setToolTip(program_name);
    connect(tray, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason != QSystemTrayIcon::Trigger && reason != QSystemTrayIcon::DoubleClick)
            return;
        // Back from the taskbar as it was (maximized stays maximized), in front.
        this->window.setWindowState(this->window.windowState() & ~Qt::WindowMinimized);
        this->window.raise();
        this->window.activateWindow();
    });
    tray->show();
#endif
}

void OffAirAlerts::refreshed(const ServerKey& server, const Refresh& refresh)
{
    if (tray)
        tray->setToolTip(tray_tooltip(server, refresh));
    const OffAirStep step = next_off_air(state, server, refresh.outcome, refresh.time_ms);
    state = step.state;
    if (step.announcement)
        announce(*step.announcement);
}

void OffAirAlerts::announce(const Announcement& announcement)
{
    const NotificationText text = notification_text(announcement);
#ifdef Q_OS_WIN
    tray->showMessage(text.summary, text.body, tray->icon());
#else
    notify(text);
#endif
    QApplication::alert(&window, 0);
}
