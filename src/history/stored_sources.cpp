#include "history/stored_sources.h"

#include "history/sqlite.h"

#include <optional>

namespace {

void append_number(std::string& bytes, std::uint64_t number)
{
    do {
        const auto low = static_cast<unsigned char>(number & 0x7f);
        number >>= 7;
        bytes.push_back(static_cast<char>(number ? low | 0x80 : low));
    } while (number);
}

// The number at `at`, moving past it; nothing when the bytes end first or it
// does not fit in 63 bits.
std::optional<std::int64_t> read_number(std::string_view bytes, std::size_t& at)
{
    std::uint64_t number = 0;
    for (int shift = 0; at < bytes.size() && shift < 63; shift += 7) {
        const auto byte = static_cast<unsigned char>(bytes[at++]);
        number |= static_cast<std::uint64_t>(byte & 0x7f) << shift;
        if (!(byte & 0x80))
            return number > static_cast<std::uint64_t>(INT64_MAX) ? std::nullopt
                                                                  : std::optional(static_cast<std::int64_t>(number));
    }
    return std::nullopt;
}

} // namespace

std::string encoded_sources(sqlite3* database, const std::vector<SourceListeners>& sources)
{
    Statement find(database, "SELECT id FROM mounts WHERE name = ?1");
    Statement add(database, "INSERT INTO mounts (name) VALUES (?1)");
    std::string bytes;
    for (const SourceListeners& source : sources) {
        find.bind(1, std::string_view(source.mount));
        std::int64_t number = 0;
        if (find.step()) {
            number = find.integer(0);
        } else {
            add.bind(1, std::string_view(source.mount));
            add.run();
            number = sqlite3_last_insert_rowid(database);
        }
        find.reset();
        append_number(bytes, static_cast<std::uint64_t>(number));
        append_number(bytes, static_cast<std::uint64_t>(source.listeners < 0 ? 0 : source.listeners));
    }
    return bytes;
}

std::vector<SourceListeners> MountNames::decoded(std::string_view bytes)
{
    std::vector<SourceListeners> sources;
    for (std::size_t at = 0; at < bytes.size();) {
        const std::optional<std::int64_t> number = read_number(bytes, at);
        const std::optional<std::int64_t> listeners = number ? read_number(bytes, at) : std::nullopt;
        const std::string* name = listeners ? name_of(*number) : nullptr;
        if (!name)
            break;
        sources.push_back({*name, *listeners});
    }
    return sources;
}

const std::string* MountNames::name_of(std::int64_t number)
{
    if (const auto known = names.find(number); known != names.end())
        return &known->second;
    Statement select(database, "SELECT name FROM mounts WHERE id = ?1");
    select.bind(1, number);
    if (!select.step())
        return nullptr;
    return &names.emplace(number, select.text(0)).first->second;
}
