// A desktop notification service for tests: owns org.freedesktop.Notifications
// on the session bus of DBUS_SESSION_BUS_ADDRESS and appends every Notify call
// to LOG as one line, "app name<TAB>icon<TAB>summary<TAB>body". With --silent it
// never answers a Notify call, as a hung service does.
//
// Usage: notification_service LOG [--silent]
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QFile>
#include <QStringList>
#include <QVariantMap>

#include <cstdio>

class NotificationService : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    NotificationService(const QString& log_path, bool silent) : log(log_path), silent(silent) {}

    bool open() { return log.open(QIODevice::Append | QIODevice::Text); }

public slots:
    uint Notify(const QString& app_name, uint, const QString& icon, const QString& summary, const QString& body,
                const QStringList&, const QVariantMap&, int, const QDBusMessage& message)
    {
        log.write(QStringList{app_name, icon, summary, body}.join(QLatin1Char('\t')).toUtf8() + '\n');
        log.flush();
        if (silent)
            message.setDelayedReply(true); // and no reply is ever sent
        return ++last_id;
    }

    QStringList GetCapabilities() { return {QStringLiteral("body")}; }

private:
    QFile log;
    bool silent;
    uint last_id = 0;
};

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() < 2) {
        std::fputs("usage: notification_service LOG [--silent]\n", stderr);
        return 2;
    }
    NotificationService service(arguments[1], arguments.contains(QStringLiteral("--silent")));
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!service.open()
        || !bus.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &service,
                               QDBusConnection::ExportAllSlots)
        || !bus.registerService(QStringLiteral("org.freedesktop.Notifications"))) {
        std::fputs("notification_service: cannot open the log or own the name on the session bus\n", stderr);
        return 1;
    }
    return app.exec();
}

#include "notification_service.moc"
