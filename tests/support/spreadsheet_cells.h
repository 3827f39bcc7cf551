#pragma once

#include <optional>
#include <string>
#include <vector>

using Cells = std::vector<std::vector<std::string>>;

// The cells of a CSV file as a spreadsheet in a Spanish locale reads them:
// after the byte order mark, lines ended by CRLF, cells parted by ";", quotes
// around a cell that holds either and doubled inside it; nothing when the file
// is not one a spreadsheet reads as meant.
std::optional<Cells> spreadsheet_cells(const std::string& csv);
