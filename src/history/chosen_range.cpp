#include "history/chosen_range.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <array>
#include <utility>

namespace {

constexpr std::array<std::pair<HistoryRange, const char*>, 4> range_names{{
    {HistoryRange::hour, "1 h"},
    {HistoryRange::day, "24 h"},
    {HistoryRange::week, "7 d"},
    {HistoryRange::month, "30 d"},
}};

} // namespace

QString chosen_range_file(const QString& history_file)
{
    return QFileInfo(history_file).absolutePath() + QStringLiteral("/rango-del-historial");
}

HistoryRange load_chosen_range(const QString& file)
{
    QFile kept(file);
    if (!kept.open(QIODevice::ReadOnly))
        return HistoryRange::day;
    const QByteArray name = kept.read(16).trimmed();
    for (const auto& [range, range_name] : range_names) {
        if (name == range_name)
            return range;
    }
    return HistoryRange::day;
}

bool save_chosen_range(const QString& file, HistoryRange range)
{
    if (!QDir().mkpath(QFileInfo(file).absolutePath()))
        return false;
    QSaveFile kept(file);
    if (!kept.open(QIODevice::WriteOnly))
        return false;
    for (const auto& [each, range_name] : range_names) {
        if (each == range)
            kept.write(range_name);
    }
    kept.write("\n");
    return kept.commit();
}
