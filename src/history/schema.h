#pragma once

// The history file's tables, by version, and what a file at the history's
// path turns out to be.
#include "history/store.h"

#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <vector>

constexpr std::int64_t history_schema_version = HistoryStore::schema_version;

// What a database at the history's path is, by its `user_version` and the
// names of its tables.
enum class FileKind {
    empty,         // no tables and no version: a history is begun in it
    current,       // this program's history, as this version writes it
    older,         // this program's history as version 1 wrote it, to be brought up to date
    newer,         // this program's history as a later version writes it, left as it is
    not_a_history, // another program's: moved aside untouched
};

FileKind kind_of(std::int64_t user_version, const std::vector<std::string>& tables);

// Reads the file's kind. Throws DatabaseFailure.
FileKind kind_of(sqlite3* database);
std::int64_t user_version_of(sqlite3* database);

// Makes the tables of an empty file, or brings a version 1 file up to date,
// inside the caller's transaction. Throws DatabaseFailure.
void create_history(sqlite3* database);
void create_missing_tables(sqlite3* database);
void bring_up_to_date(sqlite3* database);
