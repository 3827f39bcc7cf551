#pragma once

#include "history/sqlite.h"
#include "history/store.h"

#include <QString>

#include <optional>

// The history's file, open: created or brought up to date when first needed,
// opened again when another monitor has put a new file in its place, and,
// once its damage is confirmed, salvaged into a new file and moved aside.
// Another program's database at the path is moved aside untouched.
class HistoryConnection
{
public:
    explicit HistoryConnection(QString path) : path(std::move(path)) {}

    // Runs `work` on the open file. A damaged file is mended and the work done
    // once more on the new one; after any other failure the file is closed, to
    // be opened afresh next time. Throws HistoryError.
    template <typename Work>
    auto run(Work work);

    std::optional<MovedAside> take_moved_aside() { return std::exchange(moved_aside, std::nullopt); }

private:
    sqlite3* database();
    void open();
    void begin_history();
    void move_aside_other_programs_file();
    void mend();

    QString path;
    Connection connection;
    std::optional<MovedAside> moved_aside;
};

template <typename Work>
auto HistoryConnection::run(Work work)
{
    for (int attempt = 0;; ++attempt) {
        try {
            return work(database());
        } catch (const DatabaseFailure& failure) {
            if (!is_damage(failure.code) || attempt > 0) {
                connection.close();
                throw HistoryError(failure.message);
            }
            try {
                mend();
            } catch (const DatabaseFailure& trouble) {
                connection.close_untouched();
                throw HistoryError(failure.message + "; " + trouble.message);
            }
        }
    }
}
