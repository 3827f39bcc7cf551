#pragma once

#include "history/history.h"

#include <QLockFile>
#include <QString>

#include <memory>
#include <optional>

// The lock file beside the history that the monitor announcing a server
// holds: "aviso-" and a hash of the server's type, host, port and mount.
QString announcer_lock_name(const ServerKey& server);

// One voice for each server however many monitors watch it with one history:
// the monitor that holds the server's lock file in the history's folder
// announces, the others stay silent. A lock is held for the server refreshed
// last only, so a monitor that moves to another server leaves the first to the
// others; it is stale only once its holder's process is gone.
class AnnouncerVoice
{
public:
    // `folder`: the history's folder; empty for no lock (always announces).
    explicit AnnouncerVoice(QString folder);

    // Whether this monitor may announce `server` now: it held or took the
    // lock without waiting, or no lock could be made there at all (a folder
    // that cannot be written keeps no announcement from being made).
    bool speaks_for(const ServerKey& server);

    // Lets go of the lock held, if any.
    void release();

private:
    QString folder;
    std::optional<ServerKey> locked_server;
    std::unique_ptr<QLockFile> lock;
};
