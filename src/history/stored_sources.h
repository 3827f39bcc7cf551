#pragma once

// A refresh's sources as the file keeps them: each mount's name once in a
// table of its own, and in the refresh only its number and listeners, as
// variable-length integers.
#include "readers/reading.h"

#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// The bytes a refresh keeps for its sources, adding the names not yet known
// to the file. Throws DatabaseFailure.
std::string encoded_sources(sqlite3* database, const std::vector<SourceListeners>& sources);

// The names of the mounts by their numbers, each read from the file once.
class MountNames
{
public:
    explicit MountNames(sqlite3* database) : database(database) {}

    // The sources the bytes hold; a number the file does not know, or bytes
    // cut short, end them there. Throws DatabaseFailure.
    std::vector<SourceListeners> decoded(std::string_view bytes);

private:
    const std::string* name_of(std::int64_t number);

    sqlite3* database;
    std::unordered_map<std::int64_t, std::string> names;
};
