#include "notification_bus.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDeadlineTimer>
#include <QFile>
#include <QThread>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <ostream>

namespace {

using namespace std::chrono_literals;

const QString service_name = QStringLiteral("org.freedesktop.Notifications");

// Runs the event loop until `done` or the deadline; true when `done`.
template <typename Done>
bool within(std::chrono::milliseconds time, Done done)
{
    const QDeadlineTimer deadline(time);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(5);
    }
    return true;
}

std::string contents(const std::string& path)
{
    std::ifstream file(path);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

// A bus daemon that only routes: no service files, so that no notification
// service installed on the machine is started on it.
struct PrivateBus
{
    PrivateBus()
    {
        const std::string config = folder.filePath(QStringLiteral("bus.conf")).toStdString();
        const std::string address = folder.filePath(QStringLiteral("address")).toStdString();
        std::ofstream(config) << "<busconfig><type>session</type><listen>unix:dir=" << folder.path().toStdString()
                              << "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
                                 "<allow send_destination=\"*\"/><allow receive_sender=\"*\"/><allow own=\"*\"/>"
                                 "</policy></busconfig>\n";
        daemon = std::make_unique<ChildProcess>(
            std::vector<std::string>{"dbus-daemon", "--nofork", "--print-address=1", "--config-file=" + config}, -1,
            address);
        const bool started = within(10s, [&] { return contents(address).find('\n') != std::string::npos; });
        EXPECT_TRUE(started) << "dbus-daemon printed no address within 10 s";
        const std::string line = contents(address);
        qputenv("DBUS_SESSION_BUS_ADDRESS", QByteArray::fromStdString(line.substr(0, line.find('\n'))));
    }

    QTemporaryDir folder;
    std::unique_ptr<ChildProcess> daemon;
};

void start_private_bus()
{
    static const PrivateBus bus;
}

} // namespace

NotificationBus::NotificationBus(Service service)
    : service(service), log_path(folder.filePath(QStringLiteral("notifications.log")))
{
    start_private_bus();
    if (service == Service::none)
        return;
    std::vector<std::string> argv{NOTIFICATION_SERVICE_PROGRAM, log_path.toStdString()};
    if (service == Service::silent)
        argv.emplace_back("--silent");
    const std::string output = folder.filePath(QStringLiteral("service.out")).toStdString();
    process = std::make_unique<ChildProcess>(argv, -1, output);
    QDBusConnectionInterface* bus = QDBusConnection::sessionBus().interface();
    EXPECT_TRUE(bus && within(10s, [&] { return bus->isServiceRegistered(service_name).value(); }))
        << "the test's notification service did not come on the bus within 10 s";
}

std::vector<Notification> NotificationBus::notifications(std::size_t count) const
{
    return wait_for(count, 0).notifications;
}

std::vector<uint> NotificationBus::closed(std::size_t count) const
{
    return wait_for(0, count).closed;
}

NotificationBus::Log NotificationBus::wait_for(std::size_t notifications, std::size_t closed) const
{
    within(5s, [&] {
        const Log log = read_log();
        return log.notifications.size() >= notifications && log.closed.size() >= closed;
    });
    if (service == Service::recording) {
        const QDBusMessage answer = QDBusConnection::sessionBus().call(
            QDBusMessage::createMethodCall(service_name, QStringLiteral("/org/freedesktop/Notifications"), service_name,
                                           QStringLiteral("GetCapabilities")));
        EXPECT_EQ(answer.type(), QDBusMessage::ReplyMessage) << answer.errorMessage().toStdString();
    }
    return read_log();
}

NotificationBus::Log NotificationBus::read_log() const
{
    Log recorded;
    QFile log(log_path);
    if (!log.open(QIODevice::ReadOnly | QIODevice::Text))
        return recorded;
    while (!log.atEnd()) {
        const QStringList fields = QString::fromUtf8(log.readLine()).chopped(1).split(QLatin1Char('\t'));
        if (fields.size() == 7 && fields[0] == u"notify")
            recorded.notifications.push_back(
                {fields[1].toUInt(), fields[2], fields[3], fields[4], fields[5], fields[6]});
        else if (fields.size() == 2 && fields[0] == u"close")
            recorded.closed.push_back(fields[1].toUInt());
    }
    return recorded;
}

void PrintTo(const Notification& notification, std::ostream* out)
{
    *out << '{' << notification.id << " | " << notification.app_name.toStdString() << " | "
         << notification.icon.toStdString() << " | " << notification.summary.toStdString() << " | "
         << notification.body.toStdString() << " | " << notification.hints.toStdString() << '}';
}
