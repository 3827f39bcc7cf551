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
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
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

const QString service_name = QStringLiteral("org.freedesktop.Notifications");
const QString service_path = QStringLiteral("/org/freedesktop/Notifications");

QDBusMessage service_call(const QString& method)
{
    return QDBusMessage::createMethodCall(service_name, service_path, service_name, method);
}

// The freedesktop urgency levels: a critical notification stays until it is closed.
constexpr uchar normal_urgency = 1;
constexpr uchar critical_urgency = 2;

// Asks the desktop's notification service to show the text, without waiting
// for its answer, so that a slow or missing service never holds a refresh.
QDBusPendingCall send_notification(QDBusConnection& bus, const NotificationText& text, uchar urgency)
{
    QDBusMessage call = service_call(QStringLiteral("Notify"));
    const QVariantMap hints{{QStringLiteral("desktop-entry"), QStringLiteral("com.quentova.stats")},
                            {QStringLiteral("urgency"), QVariant::fromValue(urgency)}};
    call << program_name << 0u << QStringLiteral("com.quentova.stats") << text.summary << text.body << QStringList()
         << hints << -1;
    return bus.asyncCall(call);
}

#endif

} // namespace

OffAirAlerts::OffAirAlerts(QWidget& window, const QString& history_folder)
    : QObject(&window), window(window), voice(history_folder)
{
#ifndef Q_OS_WIN
    ask_capabilities();
#else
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
    OffAirStep step = next_off_air(state, server, refresh);
    state = std::move(step.state);
    // Only a server seen on air has anything to announce; a host that never
    // answered leaves the lock of the server watched before to the others.
    const bool watched = state.servers.contains(server);
    if (!watched)
        voice.release();
    const bool speaks = watched && voice.speaks_for(server);
    if (!step.announcement)
        return;
    // A return withdraws this monitor's own "caída" even when another monitor now has the voice.
    if (step.announcement->kind == AnnouncementKind::back)
        withdraw_off_air(server);
    if (speaks)
        announce(*step.announcement);
}

void OffAirAlerts::announce(const Announcement& announcement)
{
#ifdef Q_OS_WIN
    const NotificationText text = notification_text(announcement);
    tray->showMessage(text.summary, text.body,
                      announcement.kind == AnnouncementKind::off_air ? QSystemTrayIcon::Warning
                                                                     : QSystemTrayIcon::Information);
#else
    notify(announcement);
#endif
    QApplication::alert(&window, 0);
}

#ifdef Q_OS_WIN

// A message of the notification-area icon cannot be withdrawn; the next one replaces it.
void OffAirAlerts::withdraw_off_air(const ServerKey&) {}

#else

// Whether the service reads the body as mark-up; until it has said, it is
// taken to, as the desktops' services do.
void OffAirAlerts::ask_capabilities()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    auto* answer = new QDBusPendingCallWatcher(bus.asyncCall(service_call(QStringLiteral("GetCapabilities"))), this);
    connect(answer, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* watcher) {
        const QDBusPendingReply<QStringList> reply = *watcher;
        watcher->deleteLater();
        if (reply.isValid())
            body_markup = reply.value().contains(QStringLiteral("body-markup"));
    });
}

// Without a session bus nothing is sent. The "caída" notification's id comes
// with the service's answer; the return closes it then if it came first.
void OffAirAlerts::notify(const Announcement& announcement)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    NotificationText text = notification_text(announcement);
    if (body_markup)
        text.body = text.body.toHtmlEscaped(); // a mount's "&" or "<" is text, never mark-up
    if (announcement.kind == AnnouncementKind::back) {
        send_notification(bus, text, normal_urgency);
        return;
    }
    const auto notice = shown.insert(shown.end(), ShownOffAir{announcement.server, std::nullopt, false});
    auto* answer = new QDBusPendingCallWatcher(send_notification(bus, text, critical_urgency), this);
    connect(answer, &QDBusPendingCallWatcher::finished, this, [this, notice](QDBusPendingCallWatcher* watcher) {
        const QDBusPendingReply<uint> reply = *watcher;
        watcher->deleteLater();
        if (reply.isValid() && !notice->withdrawn) {
            notice->id = reply.value();
            return;
        }
        if (reply.isValid())
            close_notification(reply.value()); // the stream came back before the id
        shown.erase(notice);
    });
}

void OffAirAlerts::withdraw_off_air(const ServerKey& server)
{
    for (auto notice = shown.begin(); notice != shown.end();) {
        if (!(notice->server == server) || notice->withdrawn) {
            ++notice;
        } else if (notice->id) {
            close_notification(*notice->id);
            notice = shown.erase(notice);
        } else {
            notice->withdrawn = true;
            ++notice;
        }
    }
}

void OffAirAlerts::close_notification(uint id)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    QDBusMessage call = service_call(QStringLiteral("CloseNotification"));
    call << id;
    bus.asyncCall(call);
}

#endif
