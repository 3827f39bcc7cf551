#include "alerts/voice.h"

#include <QCryptographicHash>
#include <QDir>

QString announcer_lock_name(const ServerKey& server)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // Each field with its length, so that no two servers give the same text.
    for (const std::string* field : {&server.tipo, &server.host, &server.puerto, &server.mount})
        hash.addData(QByteArray::number(qsizetype(field->size())) + ':' + QByteArray::fromStdString(*field));
    return QStringLiteral("aviso-%1.lock").arg(QString::fromLatin1(hash.result().toHex().left(16)));
}

AnnouncerVoice::AnnouncerVoice(QString folder) : folder(std::move(folder)) {}

bool AnnouncerVoice::speaks_for(const ServerKey& server)
{
    if (folder.isEmpty())
        return true;
    if (!(locked_server == server)) {
        release();
        lock = std::make_unique<QLockFile>(QDir(folder).filePath(announcer_lock_name(server)));
        lock->setStaleLockTime(0); // never stale by age, only when its holder is gone
        locked_server = server;
    }
    if (lock->isLocked() || lock->tryLock(0))
        return true;
    return lock->error() != QLockFile::LockFailedError;
}

void AnnouncerVoice::release()
{
    lock.reset(); // unlocks and removes the file when held
    locked_server.reset();
}
