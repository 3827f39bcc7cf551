#pragma once

#include "child_process.h"

#include <QString>
#include <QTemporaryDir>

#include <chrono>
#include <memory>
#include <vector>

// One Notify call as the test's notification service recorded it.
struct Notification
{
    uint id = 0; // the one the service returned
    QString app_name;
    QString icon;
    QString summary;
    QString body;
    QString hints; // "name=signature:value" in name order, split by spaces

    bool operator==(const Notification&) const = default;
};

// A session bus of the test's own (one per test program, started before
// anything in the program uses the session bus), and on it the notification
// service of tests/support/notification_service.cpp while the object lives.
class NotificationBus
{
public:
    enum class Service {
        recording, // answers every call
        silent,    // never answers
        none,      // no service on the bus
    };

    explicit NotificationBus(Service service = Service::recording);

    // The calls recorded so far, once at least `count` have come (for up to
    // 5 s, running the event loop); with a recording service, every call made
    // before this one, since a call of our own made after them is answered.
    std::vector<Notification> notifications(std::size_t count = 0) const;

    // The ids of the CloseNotification calls so far, once at least `count` have come, as above.
    std::vector<uint> closed(std::size_t count = 0) const;

private:
    struct Log
    {
        std::vector<Notification> notifications;
        std::vector<uint> closed;
    };
    Log read_log() const;
    Log wait_for(std::size_t notifications, std::size_t closed) const;

    Service service;
    QTemporaryDir folder;
    QString log_path;
    std::unique_ptr<ChildProcess> process;
};

// Prints a notification in a failure message.
void PrintTo(const Notification& notification, std::ostream* out);
