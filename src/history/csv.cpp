#include "history/csv.h"

#include <QDateTime>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

std::string outcome_text(Outcome outcome)
{
    switch (outcome) {
    case Outcome::on_air:
        return "en el aire";
    case Outcome::no_stream:
        return "sin señal";
    case Outcome::unreachable:
        return "sin conexión";
    case Outcome::unreadable:
        return "respuesta ilegible";
    }
    return {};
}

// A field quoted when it holds a separator, a quote or a line end.
std::string field(const std::string& text)
{
    if (text.find_first_of(",\"\r\n") == std::string::npos)
        return text;
    std::string quoted = "\"";
    for (const char character : text)
        quoted += character == '"' ? std::string("\"\"") : std::string(1, character);
    return quoted + "\"";
}

// A figure as a spreadsheet reads it: whole, or a mean to two decimals.
std::string figure(const std::optional<double>& value)
{
    if (!value)
        return {};
    if (*value == std::floor(*value))
        return std::to_string(static_cast<std::int64_t>(*value));
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", *value);
    return text;
}

std::string figure(const std::optional<std::int64_t>& value)
{
    return value ? std::to_string(*value) : std::string();
}

std::vector<std::string> mounts_of(const std::vector<HistoryPoint>& points)
{
    std::vector<std::string> mounts;
    for (const HistoryPoint& point : points) {
        for (const SourceListeners& source : point.sources) {
            if (std::find(mounts.begin(), mounts.end(), source.mount) == mounts.end())
                mounts.push_back(source.mount);
        }
    }
    return mounts;
}

std::string local_time(std::int64_t time_ms)
{
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(time_ms);
    return local.toOffsetFromUtc(local.offsetFromUtc()).toString(Qt::ISODate).toStdString();
}

} // namespace

std::string history_csv(const std::vector<HistoryPoint>& points)
{
    const std::vector<std::string> mounts = mounts_of(points);
    std::string csv = "\xEF\xBB\xBFhora,resultado,oyentes actuales,oyentes únicos,total del servidor";
    for (const std::string& mount : mounts)
        csv += "," + field(mount);
    csv += "\r\n";
    for (const HistoryPoint& point : points) {
        csv += local_time(point.time_ms) + "," + outcome_text(point.outcome) + "," + figure(point.listeners) + ","
               + figure(point.unique) + "," + figure(point.total);
        for (const std::string& mount : mounts) {
            const auto source = std::find_if(point.sources.begin(), point.sources.end(),
                                             [&](const SourceListeners& each) { return each.mount == mount; });
            csv += "," + (source == point.sources.end() ? std::string() : std::to_string(source->listeners));
        }
        csv += "\r\n";
    }
    return csv;
}
