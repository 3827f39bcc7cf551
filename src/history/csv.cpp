#include "history/csv.h"

#include <QSaveFile>

#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <unordered_map>

namespace {

// What a spreadsheet takes for the start of a formula: the four signs, and the
// tab and carriage return that some strip before looking.
bool starts_formula(std::string_view text)
{
    return !text.empty() && std::string_view("=+-@\t\r").find(text.front()) != std::string_view::npos;
}

void append_cell(std::string& out, std::string_view text)
{
    const bool apostrophe = starts_formula(text);
    if (text.find_first_of(";\"\r\n") == std::string_view::npos) {
        if (apostrophe)
            out += '\'';
        out.append(text);
        return;
    }
    out += '"';
    if (apostrophe)
        out += '\'';
    for (const char character : text) {
        if (character == '"')
            out += '"';
        out += character;
    }
    out += '"';
}

void append_whole(std::string& out, std::int64_t value)
{
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    out.append(digits, end);
}

void append_two_digits(std::string& out, unsigned value)
{
    out += static_cast<char>('0' + value / 10 % 10);
    out += static_cast<char>('0' + value % 10);
}

void append_date(std::string& out, std::int64_t day_number)
{
    using namespace std::chrono;
    const year_month_day date{sys_days{days{day_number}}};
    const int year = static_cast<int>(date.year());
    if (year >= 0 && year <= 9999) {
        append_two_digits(out, static_cast<unsigned>(year / 100));
        append_two_digits(out, static_cast<unsigned>(year % 100));
    } else {
        append_whole(out, year);
    }
    out += '-';
    append_two_digits(out, static_cast<unsigned>(date.month()));
    out += '-';
    append_two_digits(out, static_cast<unsigned>(date.day()));
}

// "2027-01-03 13:00:00" of a local time written as milliseconds since 1970 local.
void append_wall_time(std::string& out, std::int64_t wall_ms)
{
    append_date(out, wall_day(wall_ms));
    const auto seconds = static_cast<unsigned>(wall_ms_of_day(wall_ms) / 1000);
    out += ' ';
    append_two_digits(out, seconds / 3600);
    out += ':';
    append_two_digits(out, seconds / 60 % 60);
    out += ':';
    append_two_digits(out, seconds % 60);
}

// "+01:00", "-03:00", "+05:30".
void append_offset(std::string& out, int offset_s)
{
    const auto minutes = static_cast<unsigned>(std::abs(offset_s) / 60);
    out += offset_s < 0 ? '-' : '+';
    append_two_digits(out, minutes / 60);
    out += ':';
    append_two_digits(out, minutes % 60);
}

// Stamps from the year 1 to 9999, a day within: past them a clock went wrong,
// and a spreadsheet would not read the date anyway.
constexpr std::int64_t earliest_ms = -62135596800000 + 24 * 60 * 60 * 1000;
constexpr std::int64_t latest_ms = 253402300799999 - 24 * 60 * 60 * 1000;

std::optional<double> minutes_of(std::int64_t ms)
{
    return static_cast<double>(ms) / 60000;
}

// The mounts that any point lists, in the order first seen, each with its column.
struct Mounts
{
    explicit Mounts(const std::vector<HistoryPoint>& points)
    {
        for (const HistoryPoint& point : points) {
            for (const SourceListeners& source : point.sources) {
                if (column.try_emplace(source.mount, names.size()).second)
                    names.push_back(source.mount);
            }
        }
    }

    std::vector<std::string_view> names;
    std::unordered_map<std::string_view, std::size_t> column;
};

} // namespace

CsvWriter::CsvWriter() : out("\xEF\xBB\xBF") {}

void CsvWriter::next_cell()
{
    if (!line_start)
        out += ';';
    line_start = false;
}

CsvWriter& CsvWriter::text(std::string_view text)
{
    next_cell();
    append_cell(out, text);
    return *this;
}

CsvWriter& CsvWriter::number(std::optional<double> value)
{
    next_cell();
    if (!value || !std::isfinite(*value))
        return *this;
    if (*value == std::floor(*value) && std::abs(*value) < 1e15) {
        append_whole(out, static_cast<std::int64_t>(*value));
        return *this;
    }
    char digits[400];
    const auto end = std::to_chars(digits, digits + sizeof digits, *value, std::chars_format::fixed, 2).ptr;
    for (char* at = digits; at != end; ++at)
        out += *at == '.' ? ',' : *at;
    return *this;
}

CsvWriter& CsvWriter::whole(std::optional<std::int64_t> value)
{
    next_cell();
    if (value)
        append_whole(out, *value);
    return *this;
}

CsvWriter& CsvWriter::date(QDate day)
{
    next_cell();
    if (day.isValid())
        append_date(out, day.toJulianDay() - QDate(1970, 1, 1).toJulianDay());
    return *this;
}

CsvWriter& CsvWriter::local_time(std::optional<std::int64_t> time_ms, LocalClock& clock)
{
    next_cell();
    if (!time_ms || *time_ms < earliest_ms || *time_ms > latest_ms) {
        next_cell();
        return *this;
    }
    const int offset_s = clock.offset_s(*time_ms);
    append_wall_time(out, *time_ms + offset_s * std::int64_t{1000});
    next_cell();
    append_offset(out, offset_s);
    return *this;
}

CsvWriter& CsvWriter::empty()
{
    next_cell();
    return *this;
}

void CsvWriter::end_line()
{
    out += "\r\n";
    line_start = true;
}

std::string csv_cell(std::string_view text)
{
    std::string cell;
    append_cell(cell, text);
    return cell;
}

std::string history_csv(const std::vector<HistoryPoint>& points, const QTimeZone& zone)
{
    const Mounts mounts(points);
    CsvWriter csv;
    for (const char* header :
         {"hora", "desfase", "resultado", "oyentes actuales", "oyentes únicos", "total del servidor"})
        csv.text(header);
    for (const std::string_view mount : mounts.names)
        csv.text(mount);
    csv.end_line();

    LocalClock clock(zone);
    std::vector<const SourceListeners*> row(mounts.names.size());
    for (const HistoryPoint& point : points) {
        csv.local_time(point.time_ms, clock).text(outcome_words(point.outcome));
        csv.number(point.listeners).whole(point.unique).number(point.total);
        std::fill(row.begin(), row.end(), nullptr);
        for (const SourceListeners& source : point.sources) {
            const SourceListeners*& cell = row[mounts.column.at(source.mount)];
            if (!cell)
                cell = &source;
        }
        for (const SourceListeners* source : row)
            csv.whole(source ? std::optional(source->listeners) : std::nullopt);
        csv.end_line();
    }
    return csv.take();
}

std::string report_days_csv(const Report& report, const QTimeZone& zone)
{
    CsvWriter csv;
    for (const char* header :
         {"Día", "Pico", "Hora del pico", "desfase", "Pico entre actualizaciones", "Sonando en el pico",
          "Media de oyentes", "Horas de escucha", "Sin transmisión (min)", "Disponibilidad (%)", "Sin datos (min)"})
        csv.text(header);
    csv.end_line();
    LocalClock clock(zone);
    const auto figures_line = [&](const Figures& figures) {
        const std::optional<Peak>& peak = figures.peak;
        csv.whole(peak ? std::optional(peak->listeners) : std::nullopt);
        csv.local_time(peak ? std::optional(peak->time_ms) : std::nullopt, clock);
        if (peak)
            csv.text(peak->between_refreshes ? "sí" : "no");
        else
            csv.empty();
        if (peak && peak->song)
            csv.text(*peak->song);
        else
            csv.empty();
        const std::optional<double> availability = figures.availability();
        csv.number(figures.mean_listeners()).number(figures.listening_hours()).number(minutes_of(figures.off_air_ms));
        csv.number(availability ? std::optional(*availability * 100) : std::nullopt);
        csv.number(minutes_of(figures.unwatched_ms)).end_line();
    };
    for (const DayFigures& day : report.days) {
        csv.date(day.day);
        figures_line(day.figures);
    }
    csv.text("Total");
    figures_line(report.total);
    return csv.take();
}

std::string report_dayparts_csv(const Report& report)
{
    CsvWriter csv;
    csv.text("Días").text("Franja").text("≈ Media por cuarto de hora").text("Horas de escucha").end_line();
    for (const DaypartFigures& part : report.dayparts) {
        csv.text(days_text(part.weekend)).text(daypart_text(part.part));
        csv.number(part.quarter_hour_mean).number(part.listening_hours()).end_line();
    }
    return csv.take();
}

std::string report_songs_csv(const std::vector<SongRow>& songs, const QTimeZone& zone)
{
    CsvWriter csv;
    for (const char* header :
         {"Inicio", "desfase", "Canción", "Duración (s)", "Oyentes al empezar", "Oyentes al terminar",
          "Entradas (al menos)", "Salidas (al menos)", "Media de oyentes", "Minutos de escucha"})
        csv.text(header);
    csv.end_line();
    LocalClock clock(zone);
    for (const SongRow& song : songs) {
        csv.local_time(song.start_ms, clock).text(song.title).whole(std::llround(song.duration_ms / 1000.0));
        if (song.counted) {
            csv.whole(song.listeners_at_start).whole(song.listeners_at_end).whole(song.joins).whole(song.leaves);
            csv.number(song.mean_listeners()).number(song.listener_minutes());
        } else {
            for (int cell = 0; cell < 6; ++cell)
                csv.empty();
        }
        csv.end_line();
    }
    return csv.take();
}

QString save_text_file(const QString& file, const std::string& contents)
{
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly)
        || out.write(contents.data(), static_cast<qint64>(contents.size())) != static_cast<qint64>(contents.size())
        || !out.commit())
        return out.errorString();
    return {};
}

QString save_csv(const QString& file, const std::vector<HistoryPoint>& points)
{
    return save_text_file(file, history_csv(points));
}

QString export_file_name(const ServerKey& server, const QDate& day)
{
    QString name = QStringLiteral("historial-") + QString::fromStdString(server.host + "-" + server.puerto);
    for (QChar& character : name) {
        if (!(character.isLetterOrNumber() && character.unicode() < 128) && character != u'.' && character != u'-')
            character = u'_';
    }
    return name + u'-' + day.toString(Qt::ISODate) + QStringLiteral(".csv");
}
