#include "spreadsheet_cells.h"

#include <utility>

std::optional<Cells> spreadsheet_cells(const std::string& csv)
{
    if (csv.rfind("\xEF\xBB\xBF", 0) != 0)
        return std::nullopt;
    Cells lines;
    std::vector<std::string> line;
    std::string cell;
    bool quoted = false;
    bool after_quote = false;
    for (std::size_t at = 3; at < csv.size(); ++at) {
        const char character = csv[at];
        if (quoted) {
            if (character != '"') {
                cell += character;
            } else if (at + 1 < csv.size() && csv[at + 1] == '"') {
                cell += '"';
                ++at;
            } else {
                quoted = false;
                after_quote = true;
            }
        } else if (character == '"' && cell.empty() && !after_quote) {
            quoted = true;
        } else if (character == ';' || character == '\r') {
            line.push_back(std::exchange(cell, {}));
            after_quote = false;
            if (character == '\r') {
                if (at + 1 >= csv.size() || csv[at + 1] != '\n')
                    return std::nullopt;
                ++at;
                lines.push_back(std::exchange(line, {}));
            }
        } else if (after_quote || character == '"' || character == '\n') {
            return std::nullopt;
        } else {
            cell += character;
        }
    }
    if (quoted || !line.empty() || !cell.empty())
        return std::nullopt;
    return lines;
}
