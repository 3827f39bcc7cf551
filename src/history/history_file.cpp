#include "history/history_file.h"

#include "history/salvage.h"
#include "history/schema.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <chrono>
#include <filesystem>
#include <thread>

namespace {

constexpr int busy_wait_ms = 1000; // a refresh waits this long at most for another monitor's write
const char* const companions[] = {"-wal", "-shm"};

// Turning a new file to write-ahead logging takes it whole, and a second monitor
// doing the same at that moment is refused at once rather than made to wait:
// it tries again within the wait a refresh allows.
void use_write_ahead_log(sqlite3* database)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(busy_wait_ms);
    for (;;) {
        const int code = sqlite3_exec(database, "PRAGMA journal_mode = WAL", nullptr, nullptr, nullptr);
        if ((code & 0xff) != SQLITE_BUSY || std::chrono::steady_clock::now() >= end)
            return check(database, code, "abrir el historial");
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// "historial.sqlite3.dañado-20270103-120000", with a number after it when a
// file of that name is already there.
QString name_aside(const QString& file)
{
    const QString dated =
        file + QStringLiteral(".dañado-") + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString name = dated;
    for (int number = 2; QFile::exists(name); ++number)
        name = dated + u'-' + QString::number(number);
    return name;
}

// Moves the file with its log and shared memory; where the file is now.
QString move_aside(const QString& file)
{
    const QString aside = name_aside(file);
    if (!QFile::rename(file, aside))
        throw DatabaseFailure{SQLITE_CANTOPEN, "no se pudo apartar el archivo " + file.toStdString()};
    for (const char* companion : companions)
        QFile::rename(file + QLatin1String(companion), aside + QLatin1String(companion));
    return aside;
}

// Puts the new file in the path's place at once, over whatever another
// monitor may have begun there meanwhile.
void put_in_place(const QString& made, const QString& file)
{
    std::error_code failure;
    std::filesystem::rename(QFileInfo(made).filesystemAbsoluteFilePath(), QFileInfo(file).filesystemAbsoluteFilePath(),
                            failure);
    if (failure)
        throw DatabaseFailure{SQLITE_CANTOPEN, "no se pudo poner el historial reparado en " + file.toStdString() + ": "
                                                   + failure.message()};
}

// The write lock of the file at the path, taken on a connection of its own,
// so that no other monitor writes while the file is judged and moved. A file
// whose first page is not a database cannot be locked, and needs no lock:
// nothing can write into it either.
struct Judged
{
    explicit Judged(const QString& file) : connection(file.toStdString(), busy_wait_ms)
    {
        try {
            lock.emplace(connection.get());
        } catch (const DatabaseFailure& failure) {
            if (!is_damage(failure.code))
                throw;
        }
    }

    ~Judged() { release(); }
    Judged(const Judged&) = delete;
    Judged& operator=(const Judged&) = delete;

    // Lets the file go. Windows renames no open file, so there it is closed
    // before it is moved; elsewhere it stays locked until it has been moved.
    void release()
    {
        lock.reset();
        connection.close_untouched();
    }

    Connection connection;
    std::optional<Transaction> lock;
};

// Whether the file's damage shows on a connection of its own.
bool damage_confirmed(sqlite3* database)
{
    try {
        Statement check(database, "PRAGMA integrity_check(1)");
        return !check.step() || check.text(0) != "ok";
    } catch (const DatabaseFailure& failure) {
        if (is_damage(failure.code))
            return true;
        throw;
    }
}

#ifdef _WIN32
constexpr bool moves_open_files = false;
#else
constexpr bool moves_open_files = true;
#endif

} // namespace

sqlite3* HistoryConnection::database()
{
    if (connection && connection.file_has_moved())
        connection.close();
    if (!connection)
        open();
    return connection.get();
}

void HistoryConnection::open()
{
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder))
        throw DatabaseFailure{SQLITE_CANTOPEN, "no se puede crear la carpeta " + folder.toStdString()};
    connection = Connection(path.toStdString(), busy_wait_ms);
    FileKind kind = kind_of(connection.get());
    if (kind == FileKind::not_a_history) {
        move_aside_other_programs_file();
        connection = Connection(path.toStdString(), busy_wait_ms);
        kind = kind_of(connection.get());
    }
    if (kind == FileKind::newer)
        throw DatabaseFailure{SQLITE_ERROR, "el historial es de una versión más nueva del programa (esquema "
                                                + std::to_string(user_version_of(connection.get()))
                                                + ", este programa conoce hasta el "
                                                + std::to_string(history_schema_version) + ")"};
    if (kind == FileKind::not_a_history)
        throw DatabaseFailure{SQLITE_ERROR, "el archivo " + path.toStdString() + " no es un historial"};
    // Write-ahead logging lets a monitor read while another writes; FULL makes
    // every commit survive a power cut.
    use_write_ahead_log(connection.get());
    execute(connection.get(), "PRAGMA synchronous = FULL", "abrir el historial");
    if (kind != FileKind::current)
        begin_history();
}

// Makes the tables, or brings old ones up to date, unless another monitor
// did while this one waited for the lock.
void HistoryConnection::begin_history()
{
    Transaction transaction(connection.get());
    switch (kind_of(connection.get())) {
    case FileKind::empty:
        create_history(connection.get());
        break;
    case FileKind::older:
        bring_up_to_date(connection.get());
        break;
    case FileKind::current:
        return;
    case FileKind::newer:
    case FileKind::not_a_history:
        throw DatabaseFailure{SQLITE_BUSY, "otro programa cambió el historial mientras se abría"};
    }
    transaction.commit();
}

// Another program's database is left as it is, under another name, unless
// another monitor moved it first.
void HistoryConnection::move_aside_other_programs_file()
{
    connection.close_untouched();
    Judged judged(path);
    if (judged.connection.file_has_moved() || kind_of(judged.connection.get()) != FileKind::not_a_history)
        return;
    if (!moves_open_files)
        judged.release();
    const QString aside = move_aside(path);
    judged.release();
    moved_aside = MovedAside{aside, false, 0};
}

// A damaged file is judged afresh on a connection of its own, under its
// write lock: another monitor may have mended it already, or what failed
// may have been this connection's alone. Confirmed, every row that still
// reads is copied into a new file, the damaged one moved aside with its log,
// and the new one put in its place.
void HistoryConnection::mend()
{
    connection.close_untouched();
    Judged judged(path);
    if (judged.connection.file_has_moved() || !damage_confirmed(judged.connection.get()))
        return;
    const QString made = path + QStringLiteral(".reparado");
    const std::int64_t rows = salvage(judged.connection.get(), made.toStdString());
    if (!moves_open_files)
        judged.release();
    const QString aside = move_aside(path);
    judged.release();
    put_in_place(made, path);
    moved_aside = MovedAside{aside, true, rows};
}
