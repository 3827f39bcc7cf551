#include "history/salvage.h"

#include "history/schema.h"
#include "history/sqlite.h"

#include <QFile>

#include <optional>
#include <vector>

namespace {

struct SchemaEntry
{
    std::string type;
    std::string name;
    std::string sql;
};

std::string quoted(const std::string& name)
{
    std::string text = "\"";
    for (const char character : name)
        text += character == '"' ? std::string("\"\"") : std::string(1, character);
    return text + "\"";
}

std::string joined(const std::vector<std::string>& parts, const std::string& after_each = {})
{
    std::string text;
    for (const std::string& part : parts)
        text += (text.empty() ? "" : ", ") + part + after_each;
    return text;
}

// Runs `read`, which reads from the damaged file: damage ends it quietly.
template <typename Read>
void while_it_reads(Read read)
{
    try {
        read();
    } catch (const DatabaseFailure& failure) {
        if (!is_damage(failure.code))
            throw;
    }
}

// The tables, indexes and the rest of the damaged file's schema, as far as it reads.
std::vector<SchemaEntry> schema_of(sqlite3* damaged)
{
    std::vector<SchemaEntry> entries;
    while_it_reads([&] {
        Statement select(damaged, "SELECT type, name, sql FROM sqlite_master "
                                  "WHERE sql IS NOT NULL AND name NOT LIKE 'sqlite_%' ORDER BY rowid");
        while (select.step())
            entries.push_back({select.text(0), select.text(1), select.text(2)});
    });
    return entries;
}

// A table's columns, and the columns of its primary key in their order.
struct Columns
{
    std::vector<std::string> all;
    std::vector<std::string> key;
};

Columns columns_of(sqlite3* damaged, const std::string& table)
{
    Columns columns;
    std::vector<std::pair<std::int64_t, std::string>> key;
    Statement info(damaged, "SELECT name, pk FROM pragma_table_info(?1)");
    info.bind(1, std::string_view(table));
    while (info.step()) {
        columns.all.push_back(quoted(info.text(0)));
        if (info.integer(1) > 0)
            key.emplace_back(info.integer(1), quoted(info.text(0)));
    }
    std::sort(key.begin(), key.end());
    for (const auto& [position, name] : key)
        columns.key.push_back(name);
    return columns;
}

bool without_rowid(const std::string& sql)
{
    std::string upper = sql;
    for (char& character : upper)
        character = static_cast<char>(std::toupper(static_cast<unsigned char>(character)));
    return upper.find("WITHOUT ROWID") != std::string::npos;
}

// Copies the rows `select` reads, one by one, until the end or until damage
// stops it; how many were new, and whether the end was reached.
std::pair<std::int64_t, bool> copy_rows(sqlite3* damaged, const std::string& select_sql, Statement& insert,
                                        sqlite3* made)
{
    std::int64_t copied = 0;
    bool whole = false;
    while_it_reads([&] {
        Statement select(damaged, select_sql);
        while (select.step()) {
            for (int column = 0; column < select.columns(); ++column)
                insert.bind_value(column + 1, select.value(column));
            insert.run();
            copied += sqlite3_changes(made);
        }
        whole = true;
    });
    return {copied, whole};
}

// A table read without its indexes, in the order of its key: forwards, and
// where damage stops that, backwards from its end as far as it reads.
std::int64_t copy_table(sqlite3* damaged, const SchemaEntry& table, sqlite3* made)
{
    std::optional<Columns> columns;
    while_it_reads([&] { columns = columns_of(damaged, table.name); });
    if (!columns || columns->all.empty())
        return 0;
    const bool by_rowid = !without_rowid(table.sql);
    std::vector<std::string> read = columns->all;
    if (by_rowid)
        read.insert(read.begin(), "rowid");
    const std::vector<std::string> key = by_rowid ? std::vector<std::string>{"rowid"} : columns->key;
    std::string places;
    for (std::size_t index = 1; index <= read.size(); ++index)
        places += (index > 1 ? ", ?" : "?") + std::to_string(index);
    Statement insert(made,
                     "INSERT OR IGNORE INTO " + quoted(table.name) + " (" + joined(read) + ") VALUES (" + places + ")");
    const std::string select = "SELECT " + joined(read) + " FROM " + quoted(table.name) + " NOT INDEXED ORDER BY ";
    auto [copied, whole] = copy_rows(damaged, select + joined(key), insert, made);
    if (!whole)
        copied += copy_rows(damaged, select + joined(key, " DESC"), insert, made).first;
    return copied;
}

void remove_with_companions(const std::string& file)
{
    for (const char* ending : {"", "-journal", "-wal", "-shm"})
        QFile::remove(QString::fromStdString(file + ending));
}

} // namespace

std::int64_t salvage(sqlite3* damaged, const std::string& made)
{
    remove_with_companions(made);
    const std::vector<SchemaEntry> schema = schema_of(damaged);
    std::optional<std::int64_t> version;
    while_it_reads([&] { version = user_version_of(damaged); });

    Connection copy(made, 0);
    Transaction transaction(copy.get());
    std::int64_t rows = 0;
    for (const SchemaEntry& entry : schema) {
        if (entry.type != "table")
            continue;
        execute(copy.get(), entry.sql.c_str(), "copiar el historial dañado");
        rows += copy_table(damaged, entry, copy.get());
    }
    // The indexes are made once their tables are full, which is quicker.
    for (const SchemaEntry& entry : schema) {
        if (entry.type != "table")
            execute(copy.get(), entry.sql.c_str(), "copiar el historial dañado");
    }
    // A schema that read only in part is completed, when it is this version's.
    if (!schema.empty() && version) {
        if (*version == history_schema_version)
            create_missing_tables(copy.get());
        execute(copy.get(), ("PRAGMA user_version = " + std::to_string(*version)).c_str(),
                "copiar el historial dañado");
    }
    transaction.commit();
    return rows;
}
