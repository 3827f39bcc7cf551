#include "history/csv.h"

#include <QDateTime>
#include <QSaveFile>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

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

// "2027-01-03T13:00:00+01:00": the offset always written as one, also for UTC.
std::string local_time(std::int64_t time_ms)
{
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(time_ms);
    const int offset_minutes = local.offsetFromUtc() / 60;
    char offset[16];
    std::snprintf(offset, sizeof offset, "%c%02d:%02d", offset_minutes < 0 ? '-' : '+', std::abs(offset_minutes) / 60,
                  std::abs(offset_minutes) % 60);
    return local.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")).toStdString() + offset;
}

} // namespace

std::string history_csv(const std::vector<HistoryPoint>& points)
{
    const std::vector<std::string> mounts = mounts_of(points);
    std::string csv = "\xEF\xBB\xBFhora,resultado,oyentes actuales,oyentes únicos,total del servidor";
    for (const std::string& mount : mounts)
        csv.append(",").append(field(mount));
    csv += "\r\n";
    for (const HistoryPoint& point : points) {
        csv.append(local_time(point.time_ms)).append(",").append(outcome_text(point.outcome));
        for (const std::string& value : {figure(point.listeners), figure(point.unique), figure(point.total)})
            csv.append(",").append(value);
        for (const std::string& mount : mounts) {
            const auto source = std::find_if(point.sources.begin(), point.sources.end(),
                                             [&](const SourceListeners& each) { return each.mount == mount; });
            csv.append(",").append(source == point.sources.end() ? std::string() : std::to_string(source->listeners));
        }
        csv += "\r\n";
    }
    return csv;
}

QString save_csv(const QString& file, const std::vector<HistoryPoint>& points)
{
    const std::string csv = history_csv(points);
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly)
        || out.write(csv.data(), static_cast<qint64>(csv.size())) != static_cast<qint64>(csv.size()) || !out.commit())
        return out.errorString();
    return {};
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
