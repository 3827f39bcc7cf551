#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <string>

// Copies every row of a damaged database that still reads into a new file at
// `made` (replacing one left there before), with the same tables, indexes and
// version; how many rows it copied. Throws DatabaseFailure when the new file
// cannot be written.
std::int64_t salvage(sqlite3* damaged, const std::string& made);
