#include "history/report_tables.h"

#include <QDateTime>
#include <QLocale>

#include <algorithm>
#include <cmath>

namespace {

const QString none = QStringLiteral("—");

const QString gross_hours = QStringLiteral(
    "Horas de escucha brutas: los oyentes de cada actualización por el tiempo hasta la siguiente (30 s como "
    "mucho), sumados mientras se transmitía. Sin duración mínima de sesión: la cifra acreditada solo cuenta "
    "sesiones de 60 s o más, y un recuento cada 15 s no distingue sesiones.");

QLocale spanish()
{
    return QLocale(QLocale::Spanish, QLocale::Spain);
}

QString clock_text(std::int64_t time_ms, const QTimeZone& zone, const QString& format)
{
    return QDateTime::fromMSecsSinceEpoch(time_ms, zone).toString(format);
}

// A peak counted by a refresh at its time; one the server counted between
// refreshes within its five-minute interval.
QString peak_time_text(const Peak& peak, const QTimeZone& zone, bool with_day)
{
    const QString day = with_day ? clock_text(peak.time_ms, zone, QStringLiteral("dd/MM ")) : QString();
    if (!peak.between_refreshes)
        return day + clock_text(peak.time_ms, zone, QStringLiteral("HH:mm:ss"));
    return day + clock_text(peak.time_ms, zone, QStringLiteral("HH:mm")) + u'–'
           + clock_text(peak.time_ms + 5 * 60 * 1000, zone, QStringLiteral("HH:mm"));
}

QString availability_note(const Figures& figures)
{
    return QStringLiteral("En el aire %1 de %2 vigilados; sin datos %3.")
        .arg(duration_text(figures.on_air_ms), duration_text(figures.watched_ms()),
             duration_text(figures.unwatched_ms));
}

std::vector<ReportTable::Cell> figures_cells(const QString& day, const Figures& figures, const QTimeZone& zone,
                                             bool total)
{
    const std::optional<Peak>& peak = figures.peak;
    std::vector<ReportTable::Cell> cells{{day, {}}};
    cells.push_back({peak ? count_text(peak->listeners) : none, {}});
    cells.push_back({peak ? peak_time_text(*peak, zone, total) : none,
                     peak && peak->between_refreshes
                         ? QStringLiteral("Pico del propio servidor entre dos actualizaciones")
                         : QString()});
    const QString song = peak && peak->song ? QString::fromStdString(*peak->song) : QString();
    cells.push_back({song.isEmpty() ? none : song, song});
    const bool watched = figures.watched_ms() > 0;
    const std::optional<double> mean = figures.mean_listeners();
    cells.push_back({mean ? decimal_text(*mean) : none, {}});
    cells.push_back({watched ? decimal_text(figures.listening_hours()) : none, {}});
    cells.push_back({watched ? duration_text(figures.off_air_ms) : none, {}});
    const std::optional<double> availability = figures.availability();
    cells.push_back(
        {availability ? share_text(*availability) : QStringLiteral("sin datos"), availability_note(figures)});
    return cells;
}

} // namespace

QString count_text(std::int64_t count)
{
    return spanish().toString(static_cast<qlonglong>(count));
}

QString decimal_text(double value)
{
    return spanish().toString(value, 'f', 1);
}

// To a tenth of a percent, never rounded up to a whole day on air nor down to none.
QString share_text(double share)
{
    double tenths = std::round(share * 1000);
    if (share < 1 && tenths >= 1000)
        tenths = 999;
    if (share > 0 && tenths <= 0)
        tenths = 1;
    return spanish().toString(tenths / 10, 'f', 1) + QStringLiteral(" %");
}

QString duration_text(std::int64_t ms)
{
    const std::int64_t seconds = (std::max<std::int64_t>(ms, 0) + 500) / 1000;
    if (seconds >= 3600)
        return QStringLiteral("%1 h %2 min").arg(seconds / 3600).arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'));
    if (seconds < 60 && seconds > 0)
        return QStringLiteral("%1 s").arg(seconds);
    if (seconds % 60 != 0)
        return QStringLiteral("%1 min %2 s").arg(seconds / 60).arg(seconds % 60);
    return QStringLiteral("%1 min").arg(seconds / 60);
}

QString song_length_text(std::int64_t ms)
{
    const std::int64_t seconds = (std::max<std::int64_t>(ms, 0) + 500) / 1000;
    const auto two_digits = [](std::int64_t value) { return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0')); };
    if (seconds >= 3600)
        return QStringLiteral("%1:%2:%3")
            .arg(seconds / 3600)
            .arg(two_digits(seconds / 60 % 60), two_digits(seconds % 60));
    return QStringLiteral("%1:%2").arg(seconds / 60).arg(two_digits(seconds % 60));
}

QString day_text(QDate day)
{
    return spanish().toString(day, QStringLiteral("ddd dd/MM/yyyy"));
}

std::vector<PeriodChoice> period_choices(QDate today)
{
    std::vector<PeriodChoice> choices{{QStringLiteral("Últimos 7 días"), last_days(today, 7)},
                                      {QStringLiteral("Últimos 30 días"), last_days(today, 30)}};
    const QDate this_month(today.year(), today.month(), 1);
    for (int back = 0; back < 12; ++back) {
        const QDate month = this_month.addMonths(-back);
        choices.push_back(
            {spanish().standaloneMonthName(month.month()) + QStringLiteral(" de ") + QString::number(month.year()),
             calendar_month(month.year(), month.month(), today)});
    }
    return choices;
}

ReportTable day_table(const Report& report, const QTimeZone& zone)
{
    ReportTable table;
    table.headers = QStringList{QStringLiteral("Día"),
                                QStringLiteral("Pico"),
                                QStringLiteral("Hora del pico"),
                                QStringLiteral("Sonando en el pico"),
                                QStringLiteral("Media de oyentes"),
                                QStringLiteral("Horas de escucha"),
                                QStringLiteral("Sin transmisión"),
                                QStringLiteral("Disponibilidad")};
    table.definitions = QStringList{
        QStringLiteral("El día en la hora local; un día de cambio de hora tiene 23 o 25 horas."),
        QStringLiteral("El mayor número de oyentes contado en el día: el de una actualización (cada 15 s) o el "
                       "pico propio del servidor entre dos actualizaciones, donde lo publica."),
        QStringLiteral("La hora de la actualización que contó el pico; para un pico del servidor entre dos "
                       "actualizaciones, los cinco minutos en que lo dio."),
        QStringLiteral("La canción que mostraba la tarjeta a la hora del pico."),
        QStringLiteral("Las horas de escucha divididas entre las horas en el aire: los oyentes que hubo de media "
                       "mientras se transmitía."),
        gross_hours,
        QStringLiteral("El tiempo vigilado en que no se transmitía: el servidor sin la emisión, sin conexión o con "
                       "error."),
        QStringLiteral("El tiempo en el aire dividido entre el tiempo vigilado (en el aire más sin transmisión). El "
                       "tiempo sin datos, con el programa cerrado o el equipo en reposo, no cuenta y se da aparte.")};
    table.numeric = {false, true, false, false, true, true, true, true};
    for (const DayFigures& day : report.days)
        table.rows.push_back(figures_cells(day_text(day.day), day.figures, zone, false));
    table.rows.push_back(figures_cells(QStringLiteral("Total del periodo"), report.total, zone, true));
    table.last_row_is_total = true;
    return table;
}

ReportTable daypart_table(const Report& report)
{
    ReportTable table;
    table.headers = QStringList{QStringLiteral("Días"), QStringLiteral("Franja"),
                                QStringLiteral("≈ Media por cuarto de hora"), QStringLiteral("Horas de escucha")};
    table.definitions = QStringList{
        QStringLiteral("Laborables, de lunes a viernes; fin de semana, sábado y domingo."),
        QStringLiteral("Las horas del día en la hora local."),
        QStringLiteral("La media de oyentes de cada cuarto de hora del reloj, promediada en la franja; el tiempo sin "
                       "transmisión cuenta como ningún oyente y el tiempo sin datos no cuenta. Aproxima la audiencia "
                       "media por cuarto de hora, que solo cuenta a quien escucha al menos cinco minutos en él: un "
                       "recuento de oyentes no distingue personas."),
        gross_hours};
    table.numeric = {false, false, true, true};
    for (const DaypartFigures& part : report.dayparts) {
        table.rows.push_back(
            {{QString::fromUtf8(days_text(part.weekend)), {}},
             {QString::fromUtf8(daypart_text(part.part)), {}},
             {part.quarter_hour_mean ? decimal_text(*part.quarter_hour_mean) : none,
              part.quarter_hours > 0 ? QStringLiteral("%1 cuartos de hora con datos").arg(part.quarter_hours)
                                     : QStringLiteral("Sin datos")},
             {part.quarter_hours > 0 ? decimal_text(part.listening_hours()) : none, {}}});
    }
    return table;
}

ReportTable song_table(const std::vector<SongRow>& songs, const QTimeZone& zone)
{
    ReportTable table;
    table.headers = QStringList{QStringLiteral("Inicio"),
                                QStringLiteral("Canción"),
                                QStringLiteral("Duración"),
                                QStringLiteral("Oyentes al empezar"),
                                QStringLiteral("Oyentes al terminar"),
                                QStringLiteral("Entradas (al menos)"),
                                QStringLiteral("Salidas (al menos)"),
                                QStringLiteral("Media de oyentes")};
    table.definitions = QStringList{
        QStringLiteral("La hora de la primera actualización que mostró la canción."),
        QStringLiteral("El título tal como lo da el servidor."),
        QStringLiteral("El tiempo en el aire desde la primera actualización que la mostró hasta la siguiente a la "
                       "última (30 s como mucho tras cada una)."),
        QStringLiteral("Los oyentes de la primera actualización que la mostró."),
        QStringLiteral("Los oyentes de la última actualización que la mostró."),
        QStringLiteral("La suma de las subidas de oyentes entre actualizaciones seguidas mientras sonaba. Quien entra "
                       "y sale entre dos actualizaciones no se ve: hubo al menos estas entradas."),
        QStringLiteral("La suma de las bajadas de oyentes entre actualizaciones seguidas mientras sonaba. Quien entra "
                       "y sale entre dos actualizaciones no se ve: hubo al menos estas salidas."),
        QStringLiteral("Los minutos de escucha mientras sonaba, divididos entre su duración.")};
    table.numeric = {false, false, true, true, true, true, true, true};
    for (const SongRow& song : songs) {
        const auto counted = [&](std::int64_t figure) { return song.counted ? count_text(figure) : none; };
        const std::optional<double> mean = song.mean_listeners();
        table.rows.push_back(
            {{clock_text(song.start_ms, zone, QStringLiteral("HH:mm:ss")), {}},
             {QString::fromStdString(song.title), QString::fromStdString(song.title)},
             {song_length_text(song.duration_ms), {}},
             {counted(song.listeners_at_start), {}},
             {counted(song.listeners_at_end), {}},
             {counted(song.joins), {}},
             {counted(song.leaves), {}},
             {mean ? decimal_text(*mean) : none,
              song.counted ? QStringLiteral("%1 minutos de escucha").arg(decimal_text(song.listener_minutes()))
                           : QString()}});
    }
    return table;
}

QString day_table_note(const Report& report)
{
    return QStringLiteral("Horas de escucha brutas: oyentes por tiempo en el aire, sin duración mínima de sesión. "
                          "Media de oyentes: horas de escucha entre horas en el aire. Pico: a la actualización "
                          "(cada 15 s), o el del propio servidor entre dos. Disponibilidad: en el aire entre tiempo "
                          "vigilado; sin datos en el periodo: %1.")
        .arg(duration_text(report.total.unwatched_ms));
}

QString daypart_table_note()
{
    return QStringLiteral("≈ Media por cuarto de hora: la media de oyentes de cada cuarto de hora del reloj, "
                          "promediada en la franja. Se aproxima a la audiencia por cuarto de hora, que pide cinco "
                          "minutos de escucha por persona; este recuento no distingue personas.");
}

QString song_table_note(const std::vector<SongRow>& songs)
{
    const QString note =
        QStringLiteral("Las canciones que empezaron ese día. Entradas y salidas al menos: las subidas y bajadas "
                       "entre actualizaciones seguidas (cada 15 s); quien entra y sale entre dos no se ve.");
    const bool any_counted = std::any_of(songs.begin(), songs.end(), [](const SongRow& song) { return song.counted; });
    if (!songs.empty() && !any_counted)
        return QStringLiteral("De ese día no quedan actualizaciones, solo sus canciones y cuánto se vieron. ") + note;
    return note;
}
