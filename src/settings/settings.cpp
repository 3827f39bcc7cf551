#include "settings/settings.h"

#include "diagnostics/diagnostics.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>

namespace {

using nlohmann::json;

constexpr std::string_view load_prefix = "Error cargando config: ";
constexpr std::string_view save_prefix = "Error al guardar configuración: ";
constexpr std::string_view utf8_byte_order_mark = "\xEF\xBB\xBF";

bool fits_int(const json& value)
{
    if (value.is_number_unsigned())
        return value.get<std::uint64_t>() <= static_cast<std::uint64_t>(std::numeric_limits<int>::max());
    if (value.is_number_integer()) {
        const auto number = value.get<std::int64_t>();
        return number >= std::numeric_limits<int>::min() && number <= std::numeric_limits<int>::max();
    }
    return false;
}

// QRect computes its far edge (start + length - 1) and its size back from it in
// int arithmetic, so a hand-edited extreme value must not overflow them.
bool edge_fits_int(std::int64_t start, std::int64_t length)
{
    const std::int64_t far_edge = start + length;
    return far_edge > std::numeric_limits<int>::min() && far_edge <= std::numeric_limits<int>::max()
           && length > std::numeric_limits<int>::min();
}

std::optional<QRect> geometry_of(const json& value)
{
    if (!value.is_array() || value.size() < 4)
        return std::nullopt;
    for (std::size_t index = 0; index < 4; ++index) {
        if (!fits_int(value[index]))
            return std::nullopt;
    }
    const int x = value[0].get<int>(), y = value[1].get<int>(), width = value[2].get<int>();
    const int height = value[3].get<int>();
    if (!edge_fits_int(x, width) || !edge_fits_int(y, height))
        return std::nullopt;
    return QRect(x, y, width, height);
}

std::optional<QString> text_of(const json& value)
{
    if (!value.is_string())
        return std::nullopt;
    // Every character is kept: plain UTF-8 conversion would drop a leading U+FEFF.
    const std::string& text = value.get_ref<const std::string&>();
    QStringDecoder decode(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
    return QString(decode(QByteArrayView(text.data(), static_cast<qsizetype>(text.size()))));
}

// Keeps the members of the right shape; names the others, which fall back to their defaults.
StoredSettings settings_from(const json& config)
{
    StoredSettings stored;
    std::string ignored;
    const auto take = [&](const char* key, auto read, auto& field) {
        const auto found = config.find(key);
        if (found == config.end())
            return;
        field = read(*found);
        if (!field)
            ignored += std::string(ignored.empty() ? "" : ", ") + "\"" + key + "\"";
    };
    take("geometry", geometry_of, stored.geometry);
    take("url", text_of, stored.url);
    take("puerto", text_of, stored.puerto);
    take("tipo", text_of, stored.tipo);
    if (!ignored.empty())
        print_diagnostic(load_prefix, "valores con forma no válida, se usan los de fábrica: " + ignored);
    return stored;
}

// Writes out what a file holds in its buffer. A write cut short by a full disk
// or a size limit fails without a reason; trying the rest once more either
// finishes it or fails with the system's reason.
bool flushed(QFileDevice& file)
{
    return file.flush() || file.flush();
}

// The file's bytes as they are now; nothing when there is no file or it cannot be read.
std::optional<QByteArray> content_of(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

// The file's bytes for a text with "\n" line ends: Windows line ends on Windows.
QByteArray file_bytes(const std::string& text)
{
    QByteArray bytes = QByteArray::fromStdString(text);
#ifdef Q_OS_WIN
    bytes.replace("\n", "\r\n");
#endif
    return bytes;
}

// Writes `bytes` from the file's start without cutting it first, and sets its
// length last: until then the file keeps its old length or grows, never empty.
// Gives the failure's description, if any.
std::optional<std::string> failure_overwriting(QFile& file, const QByteArray& bytes)
{
    const bool written = file.write(bytes) == bytes.size() && flushed(file) && file.resize(bytes.size());
    if (written)
        return std::nullopt;
    return file.errorString().toStdString();
}

// Writes the settings file beside the old one and renames it over it. QSaveFile's
// write() only fills its buffer, and commit() renames even when writing that
// buffer out fails, so the buffer is flushed and checked first: on failure the
// unfinished file is discarded, unrenamed. A folder that takes no new file gets
// the old file overwritten in place instead. Gives the failure's description, if any.
std::optional<std::string> failure_writing(const QString& path, const QByteArray& bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        QFile in_place(path);
        if (!in_place.open(QIODevice::ReadWrite | QIODevice::ExistingOnly))
            return file.errorString().toStdString();
        return failure_overwriting(in_place, bytes);
    }
    const bool saved = file.write(bytes) == bytes.size() && flushed(file) && file.commit();
    if (saved)
        return std::nullopt;
    return file.errorString().toStdString();
}

// A save that failed has changed the file, as a write in place stopped part
// way does: the old bytes go back over the new ones, which fit where they were.
void restore(const QString& path, const QByteArray& old_content)
{
    QFile file(path);
    const std::optional<std::string> failure = file.open(QIODevice::ReadWrite | QIODevice::ExistingOnly)
                                                   ? failure_overwriting(file, old_content)
                                                   : file.errorString().toStdString();
    if (failure)
        print_diagnostic(save_prefix, *failure);
}

} // namespace

QString config_file_name(const QString& program_path)
{
#ifdef Q_OS_WIN
    const qsizetype directory_end = std::max(program_path.lastIndexOf(u'/'), program_path.lastIndexOf(u'\\'));
#else
    const qsizetype directory_end = program_path.lastIndexOf(u'/');
#endif
    QString name = program_path.mid(directory_end + 1);
    // Dots at the very start of a name (".hidden") never begin an extension.
    qsizetype first_not_dot = 0;
    while (first_not_dot < name.size() && name[first_not_dot] == u'.')
        ++first_not_dot;
    const qsizetype last_dot = name.lastIndexOf(u'.');
    if (last_dot > first_not_dot)
        name.truncate(last_dot);
    return name + QStringLiteral(".json");
}

StoredSettings load_settings(const QString& path)
{
    if (!QFileInfo::exists(path))
        return {};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        print_diagnostic(load_prefix, file.errorString().toStdString());
        return {};
    }
    std::string content = file.readAll().toStdString();
    file.close();
    // Some editors on Windows put a byte-order mark in front of a file they save.
    if (content.starts_with(utf8_byte_order_mark))
        content.erase(0, utf8_byte_order_mark.size());
    try {
        const json config = json::parse(content);
        if (!config.is_object()) {
            print_diagnostic(load_prefix, "el archivo no contiene un objeto JSON, se usan los valores de fábrica");
            return {};
        }
        return settings_from(config);
    } catch (const json::parse_error& error) {
        print_diagnostic(load_prefix, "JSON no válido (byte " + std::to_string(error.byte) + ")");
        return {};
    } catch (const json::exception&) {
        print_diagnostic(load_prefix, "JSON no válido (un número fuera de rango)");
        return {};
    }
}

std::string settings_text(const Settings& settings)
{
    nlohmann::ordered_json config;
    const QRect& geometry = settings.geometry;
    config["geometry"] = {geometry.x(), geometry.y(), geometry.width(), geometry.height()};
    config["url"] = settings.url.toStdString();
    config["puerto"] = settings.puerto.toStdString();
    config["tipo"] = settings.tipo.toStdString();
    return config.dump(4, ' ', false, json::error_handler_t::replace);
}

void save_settings(const QString& path, const Settings& settings)
{
    // The new bytes are all in hand, and the old ones read, before the file is opened.
    const QByteArray bytes = file_bytes(settings_text(settings));
    const std::optional<QByteArray> old_content = content_of(path);
    const std::optional<std::string> failure = failure_writing(path, bytes);
    if (!failure)
        return;
    print_diagnostic(save_prefix, *failure);
    if (old_content && content_of(path) != old_content)
        restore(path, *old_content);
}
