// A desktop notification service for tests: owns org.freedesktop.Notifications
// on the session bus of DBUS_SESSION_BUS_ADDRESS and appends every call to LOG
// as one line: a Notify call as "notify<TAB>id<TAB>app name<TAB>icon<TAB>summary
// <TAB>body<TAB>hints", the hints as "name=signature:value" in name order, split
// by spaces; a CloseNotification call as "close<TAB>id". With --silent it never
// answers a Notify call, as a hung service does.
//
// Usage: notification_service LOG [--silent]
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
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
                const QStringList&, const QVariantMap& hints, int, const QDBusMessage& message)
    {
        const uint id = ++last_id;
        write({QStringLiteral("notify"), QString::number(id), app_name, icon, summary, body, shown(hints)});
        if (silent)
            message.setDelayedReply(true); // and no reply is ever sent
        return id;
    }

    void CloseNotification(uint id) { write({QStringLiteral("close"), QString::number(id)}); }

    // As the desktops' services (GNOME's, Plasma's, xfce4-notifyd) say.
    QStringList GetCapabilities() { return {QStringLiteral("body"), QStringLiteral("body-markup")}; }

private:
    static QString shown(const QVariantMap& hints)
    {
        QStringList each;
        for (auto hint = hints.begin(); hint != hints.end(); ++hint) {
            const QVariant& value = hint.value();
            // A byte would be written as its character.
            const QString text =
                value.metaType().id() == QMetaType::UChar ? QString::number(value.toUInt()) : value.toString();
            each << hint.key() + u'=' + QLatin1String(QDBusMetaType::typeToSignature(value.metaType())) + u':' + text;
        }
        return each.join(u' ');
    }

    void write(const QStringList& fields)
    {
        log.write(fields.join(QLatin1Char('\t')).toUtf8() + '\n');
        log.flush();
    }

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
