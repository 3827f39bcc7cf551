#include "history/history_chart.h"

#include <QAction>
#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <functional>

// Texts printed as text when a comparison fails.
void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace {

// Local time is two hours ahead of UTC, without summer time, so that a time
// shown in UTC instead of local time fails.
const bool local_time_fixed = [] {
    qputenv("TZ", "TST-2");
#ifdef _WIN32
    _tzset();
#else
    tzset();
#endif
    return true;
}();

constexpr std::int64_t second = 1000;
constexpr std::int64_t minute = 60 * second;
constexpr std::int64_t hour = 60 * minute;
// 2024-05-03 13:00 UTC, 15:00 local time.
constexpr std::int64_t now = 1714741200000;

const QColor window_colour(0x12, 0x12, 0x12);
const QRgb card = qRgb(0x1e, 0x1e, 0x1e);

HistoryPoint refresh(std::int64_t time_ms, std::optional<double> listeners, Outcome outcome = Outcome::on_air,
                     std::optional<double> total = std::nullopt)
{
    HistoryPoint point;
    point.time_ms = time_ms;
    point.outcome = outcome;
    point.listeners = listeners;
    if (listeners)
        point.most = point.least = std::llround(*listeners);
    point.total = total;
    return point;
}

// Five minutes folded, watched throughout.
HistoryPoint folded(std::int64_t time_ms, double mean, std::int64_t most, std::int64_t off_air_ms = 0)
{
    HistoryPoint point = refresh(time_ms, mean);
    point.span_ms = 5 * minute;
    point.most = most;
    point.off_air_ms = off_air_ms;
    point.on_air_ms = point.span_ms - off_air_ms;
    return point;
}

// Refreshes every 15 s over [from, to), all alike.
void add_refreshes(std::vector<HistoryPoint>& points, std::int64_t from, std::int64_t to,
                   std::optional<double> listeners, Outcome outcome = Outcome::on_air,
                   std::optional<double> total = std::nullopt)
{
    for (std::int64_t time_ms = from; time_ms < to; time_ms += 15 * second)
        points.push_back(refresh(time_ms, listeners, outcome, total));
}

QImage rendered(HistoryChart& chart, QSize size)
{
    chart.resize(size);
    QImage image(size, QImage::Format_ARGB32);
    image.fill(window_colour);
    chart.render(&image, QPoint(), QRegion(), QWidget::DrawChildren); // over the window's own colour
    return image;
}

// The pixel column of a time in the plot of a chart showing the range that ends now.
int column_of(const HistoryChart& chart, std::int64_t time_ms)
{
    const QRect plot = chart.plot_area();
    const std::int64_t length_ms = length_of(chart.range()).count();
    return plot.left()
           + static_cast<int>(static_cast<double>(time_ms - (now - length_ms)) / static_cast<double>(length_ms)
                              * plot.width());
}

// The rows of the plot, in one column, whose pixel matches.
std::vector<int> rows_where(const QImage& image, const QRect& plot, int column, const std::function<bool(QRgb)>& test)
{
    std::vector<int> rows;
    for (int row = plot.top(); row <= plot.bottom(); ++row)
        if (test(image.pixel(column, row)))
            rows.push_back(row);
    return rows;
}

// The line's teal, and the dimmer teal of the server's total, by how much greener and bluer than grey
// a pixel is, whatever share of it the antialiased line covers.
int teal_strength(QRgb pixel)
{
    return std::min(qGreen(pixel), qBlue(pixel)) - qRed(pixel);
}

bool teal(QRgb pixel)
{
    return teal_strength(pixel) >= 90;
}

bool dim_teal(QRgb pixel)
{
    return teal_strength(pixel) >= 30 && teal_strength(pixel) < 80;
}

bool reddish(QRgb pixel)
{
    return qRed(pixel) > qGreen(pixel) + 20 && qRed(pixel) > qBlue(pixel) + 20;
}

bool white(QRgb pixel)
{
    return std::min({qRed(pixel), qGreen(pixel), qBlue(pixel)}) >= 200;
}

bool background(QRgb pixel)
{
    return pixel == card;
}

// The row where the chart draws a figure out of the plot's top figure, in a sparkline.
int row_of(const QRect& plot, double share)
{
    return static_cast<int>(std::floor(plot.bottom() + 0.5 - share * (plot.height() - 1)));
}

void expect_rows_near(const std::vector<int>& rows, int row, const char* what)
{
    ASSERT_FALSE(rows.empty()) << what << ": nothing drawn";
    EXPECT_LE(std::abs(rows.front() - row), 1) << what << ": from row " << rows.front() << ", not " << row;
    EXPECT_LE(std::abs(rows.back() - row), 1) << what << ": to row " << rows.back() << ", not " << row;
}

void send_key(QWidget& widget, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QKeyEvent press(QEvent::KeyPress, key, modifiers);
    QCoreApplication::sendEvent(&widget, &press);
}

void send_mouse(QWidget& widget, QEvent::Type type, QPoint at, Qt::MouseButton button = Qt::NoButton)
{
    QMouseEvent event(type, QPointF(at), QPointF(widget.mapToGlobal(at)), button, button, Qt::NoModifier);
    QCoreApplication::sendEvent(&widget, &event);
}

TEST(HistoryChart, FoldedMeanAtHalfItsPeakIsDrawnAtMidHeightWithThePeakMarked)
{
    std::vector<HistoryPoint> points;
    const std::int64_t peak_time = now - 12 * hour;
    for (std::int64_t time_ms = now - 24 * hour; time_ms < now; time_ms += 5 * minute)
        points.push_back(folded(time_ms, 10, time_ms == peak_time ? 20 : 10));
    HistoryChart chart;
    chart.show_points(points, now);

    const QImage image = rendered(chart, {400, 40});
    const QRect plot = chart.plot_area();
    const int middle = row_of(plot, 0.5);
    expect_rows_near(rows_where(image, plot, column_of(chart, now - 18 * hour), teal), middle, "the line");
    expect_rows_near(rows_where(image, plot, column_of(chart, now - 6 * hour), teal), middle, "the line");
    const int peak_column = column_of(chart, peak_time + 150 * second);
    EXPECT_TRUE(white(image.pixel(peak_column, row_of(plot, 1.0)))) << "the peak's mark";
    EXPECT_TRUE(background(image.pixel(peak_column, row_of(plot, 0.1))));
}

TEST(HistoryChart, ServerTotalIsASecondLineAboveTheCardsFigure)
{
    std::vector<HistoryPoint> points;
    add_refreshes(points, now - hour, now, 10, Outcome::on_air, 20);
    points.back().most = 40;
    HistoryChart chart;
    send_key(chart, Qt::Key_1);
    chart.show_points(points, now);

    const QImage image = rendered(chart, {400, 40});
    const QRect plot = chart.plot_area();
    const int column = column_of(chart, now - 30 * minute);
    expect_rows_near(rows_where(image, plot, column, teal), row_of(plot, 0.25), "the card's figure");
    expect_rows_near(rows_where(image, plot, column, dim_teal), row_of(plot, 0.5), "the server's total");
}

TEST(HistoryChart, OffAirInEveryWayIsABandWhileTimeNotRunningIsAGap)
{
    std::vector<HistoryPoint> points;
    add_refreshes(points, now - 60 * minute, now - 48 * minute, 10);
    add_refreshes(points, now - 48 * minute, now - 42 * minute, std::nullopt, Outcome::unreachable);
    add_refreshes(points, now - 42 * minute, now - 36 * minute, std::nullopt, Outcome::no_stream);
    add_refreshes(points, now - 36 * minute, now - 24 * minute, 10);
    add_refreshes(points, now - 24 * minute, now - 18 * minute, std::nullopt, Outcome::unreadable);
    add_refreshes(points, now - 18 * minute, now - 12 * minute, 10);
    // From 12 to 6 minutes ago the program was not running.
    add_refreshes(points, now - 6 * minute, now, 10);
    points.push_back(refresh(now - 30 * minute, 20));
    std::sort(points.begin(), points.end(), [](const auto& a, const auto& b) { return a.time_ms < b.time_ms; });
    HistoryChart chart;
    send_key(chart, Qt::Key_1);
    chart.show_points(points, now);

    const QImage image = rendered(chart, {400, 40});
    const QRect plot = chart.plot_area();
    const int middle = row_of(plot, 0.5);
    struct Column
    {
        std::int64_t minutes_ago;
        const char* what;
        bool line;
        bool band;
    };
    for (const Column& column : {Column{54, "on air", true, false}, Column{45, "unreachable", false, true},
                                 Column{39, "no stream", false, true}, Column{33, "on air again", true, false},
                                 Column{21, "unreadable", false, true}, Column{15, "on air between gaps", true, false},
                                 Column{9, "not running", false, false}, Column{3, "on air now", true, false}}) {
        SCOPED_TRACE(column.what);
        const int x = column_of(chart, now - column.minutes_ago * minute);
        const std::vector<int> line = rows_where(image, plot, x, teal);
        if (column.line)
            expect_rows_near(line, middle, column.what);
        else
            EXPECT_TRUE(line.empty());
        EXPECT_EQ(reddish(image.pixel(x, plot.bottom() - 2)), column.band);
        if (!column.line && !column.band)
            EXPECT_EQ(rows_where(image, plot, x, background).size(), static_cast<std::size_t>(plot.height()))
                << "nothing drawn";
    }
}

TEST(HistoryChart, AMonthsShortPeaksStayVisibleInEveryColumn)
{
    // One folded point in twelve, once an hour, reaches 20; a pixel column holds almost two hours.
    std::vector<HistoryPoint> points;
    for (std::int64_t time_ms = now - 30 * 24 * hour; time_ms < now; time_ms += 5 * minute)
        points.push_back(folded(time_ms, (time_ms - now) % hour == 0 ? 20 : 0, 20));
    HistoryChart chart;
    send_key(chart, Qt::Key_4);
    chart.show_points(points, now);

    const QImage image = rendered(chart, {400, 40});
    const QRect plot = chart.plot_area();
    for (int x = plot.left() + 1; x < plot.right(); ++x) {
        // The end of a stroke covers its last pixel only in part.
        const std::vector<int> line = rows_where(image, plot, x, teal);
        ASSERT_FALSE(line.empty()) << "column " << x;
        EXPECT_LE(line.front(), row_of(plot, 1.0) + 2) << "column " << x << " lost its peak";
        EXPECT_GE(line.back(), row_of(plot, 0.0) - 2) << "column " << x << " lost its low";
    }
}

TEST(HistoryChart, RangeWithoutPointsSaysSoInTheCard)
{
    HistoryChart chart;
    chart.show_points({refresh(now - 25 * hour, 5)}, now);
    const QImage image = rendered(chart, {400, 40});
    const QRect plot = chart.plot_area();
    int text_pixels = 0;
    for (int x = plot.left(); x <= plot.right(); ++x)
        text_pixels += static_cast<int>(
            rows_where(image, plot, x, [](QRgb pixel) { return qGray(pixel) > 0x60 && !teal(pixel); }).size());
    EXPECT_GT(text_pixels, 50) << "\"Sin datos todavía\" in grey";
    EXPECT_TRUE(background(image.pixel(plot.left() + 2, plot.center().y())));
    EXPECT_EQ(image.pixel(0, 0), window_colour.rgb()) << "the card's corner is rounded";
}

// Where the card needs the room the chart gives it up: it asks for no height,
// and squeezed to a few pixels it is not drawn at all.
TEST(HistoryChart, SqueezedChartAsksNoHeightAndIsNotDrawn)
{
    HistoryChart chart;
    EXPECT_EQ(chart.sizeHint().height(), 0);
    EXPECT_EQ(chart.minimumSizeHint().height(), 0);
    std::vector<HistoryPoint> points;
    add_refreshes(points, now - hour, now, 10);
    chart.show_points(points, now);
    for (const int height : {0, 1, 12}) {
        const QImage image = rendered(chart, {400, height});
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                ASSERT_EQ(image.pixel(x, y), window_colour.rgb()) << height << " px high, at " << x << "," << y;
    }
}

// Local time in another zone for one test.
class LocalZone
{
public:
    explicit LocalZone(const char* zone) : before(qgetenv("TZ")) { set(zone); }
    ~LocalZone() { set(before.constData()); }

private:
    static void set(const char* zone)
    {
        qputenv("TZ", zone);
#ifdef _WIN32
        _tzset();
#else
        tzset();
#endif
    }

    QByteArray before;
};

// Chile skipped the midnight of 2024-09-08: a chart with axes on the day after
// once never finished its paint.
TEST(HistoryChart, AxesAreDrawnTheDayAfterAMidnightThatDidNotExist)
{
    const LocalZone chile("America/Santiago");
    const std::int64_t frozen = QDateTime::fromString("2024-09-09T13:00:00Z", Qt::ISODate).toMSecsSinceEpoch();
    std::vector<HistoryPoint> points;
    add_refreshes(points, frozen - 2 * hour, frozen, 10);
    HistoryChart chart;
    chart.show_points(points, frozen);

    const QImage image = rendered(chart, {420, 300});
    const QRect plot = chart.plot_area();
    int label_pixels = 0;
    for (int y = plot.bottom() + 1; y < image.height(); ++y)
        for (int x = plot.left(); x <= plot.right(); ++x)
            label_pixels += qGray(image.pixel(x, y)) > 0x50 ? 1 : 0;
    EXPECT_GT(label_pixels, 100) << "the time axis's labels";
}

TEST(HistoryChart, RangeMarksAppearOnlyWhenTheChartIsTallEnough)
{
    HistoryChart chart;
    chart.show_points({}, now);
    const QImage tall = rendered(chart, {400, 200});
    std::vector<QRect> marks;
    for (const HistoryRange range : HistoryChart::ranges)
        marks.push_back(chart.mark_area(range));
    const QImage sparkline = rendered(chart, {400, 40});

    for (std::size_t index = 0; index < marks.size(); ++index) {
        const QRect& mark = marks[index];
        SCOPED_TRACE(range_mark_text(HistoryChart::ranges[index]).toStdString());
        ASSERT_FALSE(mark.isEmpty());
        EXPECT_TRUE(chart.mark_area(HistoryChart::ranges[index]).isEmpty()) << "no mark in a sparkline";
        int text_pixels = 0;
        int teal_pixels = 0;
        for (int x = mark.left(); x <= mark.right(); ++x) {
            for (int y = mark.top(); y <= mark.bottom(); ++y) {
                text_pixels += qGray(tall.pixel(x, y)) > 0x60 ? 1 : 0;
                teal_pixels += teal(tall.pixel(x, y)) ? 1 : 0;
                EXPECT_TRUE(background(sparkline.pixel(x, y))) << x << "," << y;
            }
        }
        EXPECT_GT(text_pixels, 10);
        EXPECT_EQ(teal_pixels > 0, HistoryChart::ranges[index] == HistoryRange::day) << "the range shown is teal";
    }
}

TEST(HistoryChart, AClickOnARangesMarkChoosesIt)
{
    HistoryChart chart;
    chart.resize(400, 200);
    std::vector<HistoryRange> chosen;
    QObject::connect(&chart, &HistoryChart::range_chosen, [&](HistoryRange range) { chosen.push_back(range); });

    const QPoint week = chart.mark_area(HistoryRange::week).center();
    send_mouse(chart, QEvent::MouseButtonPress, week, Qt::LeftButton);
    send_mouse(chart, QEvent::MouseButtonPress, week, Qt::LeftButton);
    send_mouse(chart, QEvent::MouseButtonPress, chart.mark_area(HistoryRange::hour).center(), Qt::RightButton);
    send_mouse(chart, QEvent::MouseButtonPress, chart.plot_area().center(), Qt::LeftButton);

    EXPECT_EQ(chosen, std::vector{HistoryRange::week}) << "once, and only by a left click on a mark";
    EXPECT_EQ(chart.range(), HistoryRange::week);
}

struct KeysCase
{
    const char* name;
    std::vector<int> keys;
    std::vector<HistoryRange> chosen;
};

void PrintTo(const KeysCase& row, std::ostream* out)
{
    *out << row.name;
}

class RangeKeys : public testing::TestWithParam<KeysCase>
{
};

TEST_P(RangeKeys, ChooseTheRangeFromTheDay)
{
    HistoryChart chart;
    chart.resize(400, 40);
    std::vector<HistoryRange> chosen;
    QObject::connect(&chart, &HistoryChart::range_chosen, [&](HistoryRange range) { chosen.push_back(range); });
    for (const int key : GetParam().keys)
        send_key(chart, key);
    EXPECT_EQ(chosen, GetParam().chosen);
    EXPECT_EQ(chart.range(), chosen.empty() ? HistoryRange::day : chosen.back());
}

INSTANTIATE_TEST_SUITE_P(Keys, RangeKeys,
                         testing::Values(KeysCase{"digit_one_is_the_hour", {Qt::Key_1}, {HistoryRange::hour}},
                                         KeysCase{"digit_four_is_the_month", {Qt::Key_4}, {HistoryRange::month}},
                                         KeysCase{"digit_of_the_range_shown_changes_nothing", {Qt::Key_2}, {}},
                                         KeysCase{"page_down_steps_to_longer_ranges_and_stops_at_the_month",
                                                  {Qt::Key_PageDown, Qt::Key_PageDown, Qt::Key_PageDown},
                                                  {HistoryRange::week, HistoryRange::month}},
                                         KeysCase{"page_up_steps_to_shorter_ranges_and_stops_at_the_hour",
                                                  {Qt::Key_PageUp, Qt::Key_PageUp},
                                                  {HistoryRange::hour}},
                                         KeysCase{
                                             "other_keys_change_nothing", {Qt::Key_5, Qt::Key_Left, Qt::Key_A}, {}}),
                         [](const testing::TestParamInfo<KeysCase>& info) { return std::string(info.param.name); });

TEST(HistoryChart, PointingOrArrowKeysShowTheTimeAndFiguresThere)
{
    std::vector<HistoryPoint> points;
    add_refreshes(points, now - 20 * minute, now - 10 * minute, std::nullopt, Outcome::unreachable);
    add_refreshes(points, now - 10 * minute, now + 1, 42, Outcome::on_air, 50);
    HistoryChart chart;
    send_key(chart, Qt::Key_1);
    chart.show_points(points, now);
    chart.resize(400, 200);

    struct Place
    {
        std::int64_t ago_ms;
        QString readout;
    };
    for (const Place& place : {Place{4 * minute + 30 * second, "14:55 · 42 oyentes (total 50)"},
                               Place{15 * minute + 30 * second, "14:44 · sin conexión"},
                               Place{39 * minute + 30 * second, "14:20 · sin datos"}}) {
        SCOPED_TRACE(place.readout.toStdString());
        send_mouse(chart, QEvent::MouseMove,
                   QPoint(column_of(chart, now - place.ago_ms), chart.plot_area().center().y()));
        EXPECT_EQ(chart.readout(), place.readout);
    }
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(&chart, &leave);
    EXPECT_EQ(chart.readout(), "");

    send_key(chart, Qt::Key_Left);
    EXPECT_EQ(chart.readout(), "15:00 · 42 oyentes (total 50)") << "the first press shows now";
    send_key(chart, Qt::Key_Left);
    EXPECT_EQ(chart.readout(), "14:59 · 42 oyentes (total 50)") << "the refresh before";
    for (int press = 0; press < 3; ++press)
        send_key(chart, Qt::Key_Right);
    EXPECT_EQ(chart.readout(), "15:00 · 42 oyentes (total 50)") << "not past now";
    send_key(chart, Qt::Key_Escape);
    EXPECT_EQ(chart.readout(), "");
}

struct DescriptionCase
{
    const char* name;
    std::vector<HistoryPoint> points;
    HistoryRange range;
    QString description;
};

void PrintTo(const DescriptionCase& row, std::ostream* out)
{
    *out << row.name;
}

class Description : public testing::TestWithParam<DescriptionCase>
{
};

TEST_P(Description, NamesRangeFigureNowPeakAndTimeOffAir)
{
    EXPECT_EQ(history_description(GetParam().points, GetParam().range, now), GetParam().description);
}

std::vector<HistoryPoint> with_outage()
{
    std::vector<HistoryPoint> points{refresh(now - 26 * hour, 90), refresh(now - 50 * minute, 57)};
    add_refreshes(points, now - 40 * minute, now - 36 * minute, std::nullopt, Outcome::unreachable);
    points.push_back(refresh(now - 36 * minute, 42, Outcome::on_air, 50));
    return points;
}

std::vector<HistoryPoint> folded_week()
{
    std::vector<HistoryPoint> points{folded(now - 8 * 24 * hour, 80, 95)};
    for (std::int64_t time_ms = now - 7 * 24 * hour; time_ms < now - hour; time_ms += 5 * minute)
        points.push_back(folded(time_ms, 12.4, time_ms == now - 54 * hour ? 30 : 15, 2 * minute));
    points.push_back(refresh(now - 10 * minute, 12.4));
    return points;
}

INSTANTIATE_TEST_SUITE_P(
    Table, Description,
    testing::Values(
        DescriptionCase{"empty", {}, HistoryRange::day, "Últimas 24 horas. Sin datos todavía."},
        DescriptionCase{"only_points_before_the_range",
                        {refresh(now - 2 * hour, 5)},
                        HistoryRange::hour,
                        "Última hora. Sin datos todavía."},
        DescriptionCase{"outage_of_four_minutes_and_the_servers_total", with_outage(), HistoryRange::day,
                        "Últimas 24 horas. Oyentes ahora: 42 (total del servidor: 50). Máximo: 57 a las 14:10. "
                        "Fuera del aire: 4 min. Datos de 5 min de 24 h."},
        DescriptionCase{"off_air_now_for_one_refresh",
                        {refresh(now - 5 * minute, 3), refresh(now - 30 * second, std::nullopt, Outcome::no_stream)},
                        HistoryRange::hour,
                        "Última hora. Sin transmisión desde las 14:59. Máximo: 3 a las 14:55. "
                        "Fuera del aire: menos de 1 min. Datos de 1 min de 1 h."},
        DescriptionCase{"unreadable_now_and_a_total_equal_to_the_figure",
                        {refresh(now - 5 * minute, 3, Outcome::on_air, 3),
                         refresh(now - 15 * second, std::nullopt, Outcome::unreadable)},
                        HistoryRange::hour,
                        "Última hora. Con error desde las 14:59. Máximo: 3 a las 14:55. "
                        "Fuera del aire: menos de 1 min. Datos de menos de 1 min de 1 h."},
        DescriptionCase{"folded_week_names_the_peaks_day", folded_week(), HistoryRange::week,
                        "Últimos 7 días. Oyentes ahora: 12. Máximo: 30 el 01/05 a las 09:00. "
                        "Fuera del aire: 66 h 48 min."}),
    [](const testing::TestParamInfo<DescriptionCase>& info) { return std::string(info.param.name); });

TEST(HistoryChart, IsNamedForScreenReadersAndDescribedAtEachShow)
{
    HistoryChart chart;
    EXPECT_EQ(chart.accessibleName(), "Historial de oyentes");
    EXPECT_EQ(chart.accessibleDescription(), "Últimas 24 horas. Sin datos todavía.");
    chart.show_points(with_outage(), now);
    EXPECT_EQ(chart.accessibleDescription(), "Últimas 24 horas. Oyentes ahora: 42 (total del servidor: 50). "
                                             "Máximo: 57 a las 14:10. Fuera del aire: 4 min. Datos de 5 min de 24 h.");
    EXPECT_EQ(chart.focusPolicy(), Qt::StrongFocus);
}

TEST(HistoryChart, ContextMenuAndItsKeysAskForTheExportAndTheReport)
{
    HistoryChart chart;
    int exports = 0;
    int reports = 0;
    QObject::connect(&chart, &HistoryChart::export_asked, [&] { ++exports; });
    QObject::connect(&chart, &HistoryChart::report_asked, [&] { ++reports; });
    ASSERT_EQ(chart.actions().size(), 2);
    EXPECT_EQ(chart.actions()[0]->text(), "Exportar CSV…");
    EXPECT_EQ(chart.actions()[1]->text(), "Informe de audiencia…");
    EXPECT_EQ(chart.contextMenuPolicy(), Qt::ActionsContextMenu) << "right click and the Menu key show the actions";
    chart.actions()[0]->trigger();
    chart.actions()[1]->trigger();
    EXPECT_EQ(exports, 1);
    EXPECT_EQ(reports, 1);

    chart.show();
    chart.activateWindow();
    QElapsedTimer waited;
    waited.start();
    while (QApplication::activeWindow() != &chart && waited.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    ASSERT_EQ(QApplication::activeWindow(), &chart) << "the chart's window was not activated within 5 s";
    send_key(chart, Qt::Key_E, Qt::ControlModifier);
    send_key(chart, Qt::Key_I, Qt::ControlModifier);
    EXPECT_EQ(exports, 2);
    EXPECT_EQ(reports, 2);
}

// WCAG's relative luminance and contrast ratio.
double luminance(QRgb pixel)
{
    const auto linear = [](int channel) {
        const double value = channel / 255.0;
        return value <= 0.04045 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(qRed(pixel)) + 0.7152 * linear(qGreen(pixel)) + 0.0722 * linear(qBlue(pixel));
}

double contrast(QRgb one, QRgb other)
{
    const double lighter = std::max(luminance(one), luminance(other));
    const double darker = std::min(luminance(one), luminance(other));
    return (lighter + 0.05) / (darker + 0.05);
}

// The warning's light red, wherever the antialiased text covers a pixel.
bool warning_red(QRgb pixel)
{
    return qRed(pixel) > 100 && qRed(pixel) - qGreen(pixel) >= 40 && qRed(pixel) - qBlue(pixel) >= 40;
}

// Grey or white text, not the line's teal.
bool grey_text(QRgb pixel)
{
    return qGray(pixel) > 0x60 && std::abs(qRed(pixel) - qBlue(pixel)) < 16
           && std::abs(qRed(pixel) - qGreen(pixel)) < 16;
}

// The pixels outside the plot that match, and the highest contrast among them against the card.
struct Found
{
    int count = 0;
    double best_contrast = 0;
};

Found outside_plot(const QImage& image, const QRect& plot, const std::function<bool(QRgb)>& test)
{
    Found found;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (!plot.contains(x, y) && test(image.pixel(x, y))) {
                ++found.count;
                found.best_contrast = std::max(found.best_contrast, contrast(image.pixel(x, y), card));
            }
    return found;
}

// On air for 20 minutes, then off air since 14:55 in one way.
std::vector<HistoryPoint> off_air_since_five_minutes(Outcome kind)
{
    std::vector<HistoryPoint> points;
    add_refreshes(points, now - 25 * minute, now - 5 * minute, 30);
    add_refreshes(points, now - 5 * minute, now + 1, std::nullopt, kind);
    return points;
}

// The first start's window leaves the chart a strip of 25 to 110 px; larger windows give it more.
constexpr std::array strip_heights{25, 40, 110, 300};

class OffAirWords : public testing::TestWithParam<std::tuple<Outcome, int>>
{
};

TEST_P(OffAirWords, SayTheKindAndSinceWhenInWarningRedAtEverySize)
{
    const auto [kind, height] = GetParam();
    HistoryChart chart;
    send_key(chart, Qt::Key_1);
    chart.show_points(off_air_since_five_minutes(kind), now);
    const QImage image = rendered(chart, {420, height});

    const QString sentence = kind == Outcome::no_stream     ? "Sin transmisión desde las 14:55"
                             : kind == Outcome::unreachable ? "Sin conexión desde las 14:55"
                                                            : "Con error desde las 14:55";
    EXPECT_TRUE(chart.accessibleDescription().contains(sentence + '.')) << chart.accessibleDescription().toStdString();
    const Found words = outside_plot(image, chart.plot_area(), warning_red);
    EXPECT_GT(words.count, 40) << "the sentence in warning red beside the plot";
    EXPECT_GE(words.best_contrast, 4.5);
}

INSTANTIATE_TEST_SUITE_P(KindsAndSizes, OffAirWords,
                         testing::Combine(testing::Values(Outcome::no_stream, Outcome::unreachable,
                                                          Outcome::unreadable),
                                          testing::ValuesIn(strip_heights)),
                         [](const testing::TestParamInfo<std::tuple<Outcome, int>>& info) {
                             const Outcome kind = std::get<0>(info.param);
                             return std::string(kind == Outcome::no_stream     ? "no_stream"
                                                : kind == Outcome::unreachable ? "unreachable"
                                                                               : "unreadable")
                                    + "_" + std::to_string(std::get<1>(info.param)) + "_px";
                         });

// An outage from 48 to 36 minutes ago in the last hour.
std::vector<HistoryPoint> hour_with_outage()
{
    std::vector<HistoryPoint> points;
    add_refreshes(points, now - 60 * minute, now - 48 * minute, 10);
    add_refreshes(points, now - 48 * minute, now - 36 * minute, std::nullopt, Outcome::unreachable);
    add_refreshes(points, now - 36 * minute, now + 1, 10);
    return points;
}

TEST(HistoryChart, OffAirBandStandsOutOfTheCardAtEverySize)
{
    for (const int height : strip_heights) {
        SCOPED_TRACE(testing::Message() << height << " px high");
        HistoryChart chart;
        send_key(chart, Qt::Key_1);
        chart.show_points(hour_with_outage(), now);
        const QImage image = rendered(chart, {420, height});
        const QRect plot = chart.plot_area();
        const QRgb band = image.pixel(column_of(chart, now - 42 * minute), plot.bottom() - plot.height() / 3);
        EXPECT_GE(contrast(band, card), 3.0) << std::hex << band;
        EXPECT_TRUE(reddish(band));
    }
}

TEST(HistoryChart, PointersLineLeavesTheBandAsItIs)
{
    HistoryChart chart;
    send_key(chart, Qt::Key_1);
    chart.show_points(hour_with_outage(), now);
    for (const int height : {40, 110, 300}) {
        SCOPED_TRACE(testing::Message() << height << " px high");
        const QImage before = rendered(chart, {420, height});
        const QRect plot = chart.plot_area();
        const int inside = column_of(chart, now - 42 * minute);
        send_mouse(chart, QEvent::MouseMove, QPoint(inside, plot.center().y()));
        ASSERT_FALSE(chart.readout().isEmpty());
        const QImage pointed = rendered(chart, {420, height});
        int band = 0;
        int changed = 0;
        for (int x = inside - 2; x <= inside + 2; ++x) {
            for (int y = plot.top(); y <= plot.bottom(); ++y) {
                if (!reddish(before.pixel(x, y)))
                    continue;
                ++band;
                changed += before.pixel(x, y) != pointed.pixel(x, y) ? 1 : 0;
            }
        }
        EXPECT_GT(band, plot.height() * 5 / 2);
        EXPECT_EQ(changed, 0) << "pixels of the band changed by the pointer";

        // Outside the band, the line shows where the pointer is.
        const int on_air = column_of(chart, now - 20 * minute);
        send_mouse(chart, QEvent::MouseMove, QPoint(on_air, plot.center().y()));
        const QImage elsewhere = rendered(chart, {420, height});
        int drawn = 0;
        for (int y = plot.top(); y <= plot.bottom(); ++y)
            drawn += before.pixel(on_air, y) != elsewhere.pixel(on_air, y) ? 1 : 0;
        EXPECT_GT(drawn, plot.height() / 2);
        send_mouse(chart, QEvent::MouseMove, QPoint(0, 0));
    }
}

TEST(HistoryChart, SmallStripSaysThePeakAndItsTimeInWords)
{
    std::vector<HistoryPoint> points;
    add_refreshes(points, now - 3 * hour, now, 20);
    points[100].listeners = 57;
    points[100].most = points[100].least = 57;
    for (const int height : {25, 40}) {
        SCOPED_TRACE(testing::Message() << height << " px high");
        HistoryChart chart;
        chart.show_points(points, now);
        const QImage image = rendered(chart, {420, height});
        EXPECT_GT(outside_plot(image, chart.plot_area(), grey_text).count, 60) << "\"Máximo: 57 a las 12:25\"";
    }
}

// Refreshes every 15 s over the last 20 minutes, each with one listener more than the one before, and a
// song changing every minute.
std::vector<HistoryPoint> counted_refreshes()
{
    std::vector<HistoryPoint> points;
    add_refreshes(points, now - 20 * minute, now + 1, 0);
    for (std::size_t index = 0; index < points.size(); ++index) {
        points[index].listeners = static_cast<double>(index);
        points[index].most = points[index].least = static_cast<std::int64_t>(index);
        points[index].song = "Canción " + std::to_string(index / 4);
    }
    return points;
}

TEST(HistoryChart, ReadoutNamesTheSongPlayingThen)
{
    HistoryChart chart;
    send_key(chart, Qt::Key_1);
    chart.show_points(counted_refreshes(), now);
    chart.resize(420, 200);
    send_mouse(chart, QEvent::MouseMove, QPoint(column_of(chart, now - 10 * minute), chart.plot_area().center().y()));
    EXPECT_EQ(chart.readout(), "14:50 · 40 oyentes · Canción 10");
}

struct ChartKeysCase
{
    const char* name;
    std::vector<std::pair<int, Qt::KeyboardModifiers>> keys;
    QString readout;
};

void PrintTo(const ChartKeysCase& row, std::ostream* out)
{
    *out << row.name;
}

class ReadoutKeys : public testing::TestWithParam<ChartKeysCase>
{
};

// An hour 420 px wide: a pixel is 9 s, closer than the refreshes.
TEST_P(ReadoutKeys, StepFromRefreshToRefreshAndFromChangeToChange)
{
    std::vector<HistoryPoint> points;
    add_refreshes(points, now - 30 * minute, now - 12 * minute, 10);
    add_refreshes(points, now - 12 * minute, now - 8 * minute, std::nullopt, Outcome::no_stream);
    const std::vector<HistoryPoint> counted = counted_refreshes();
    std::copy_if(counted.begin(), counted.end(), std::back_inserter(points),
                 [](const HistoryPoint& point) { return point.time_ms >= now - 8 * minute; });
    HistoryChart chart;
    send_key(chart, Qt::Key_1);
    chart.show_points(points, now);
    chart.resize(420, 200);
    for (const auto& [key, modifiers] : GetParam().keys)
        send_key(chart, key, modifiers);
    EXPECT_EQ(chart.readout(), GetParam().readout);
}

constexpr Qt::KeyboardModifiers plain = Qt::NoModifier;
constexpr Qt::KeyboardModifiers ctrl = Qt::ControlModifier;

INSTANTIATE_TEST_SUITE_P(
    Keys, ReadoutKeys,
    testing::Values(
        ChartKeysCase{"end_shows_the_last_refresh", {{Qt::Key_End, plain}}, "15:00 · 80 oyentes · Canción 20"},
        ChartKeysCase{"left_steps_one_refresh",
                      {{Qt::Key_End, plain}, {Qt::Key_Left, plain}, {Qt::Key_Left, plain}},
                      "14:59 · 78 oyentes · Canción 19"},
        ChartKeysCase{"ctrl_left_goes_to_the_return", {{Qt::Key_Left, ctrl}}, "14:52 · 48 oyentes · Canción 12"},
        ChartKeysCase{"ctrl_left_twice_reaches_the_outage",
                      {{Qt::Key_Left, ctrl}, {Qt::Key_Left, ctrl}},
                      "14:48 · sin transmisión"},
        ChartKeysCase{"ctrl_right_comes_back_to_the_return",
                      {{Qt::Key_Home, plain}, {Qt::Key_Right, ctrl}, {Qt::Key_Right, ctrl}},
                      "14:52 · 48 oyentes · Canción 12"},
        ChartKeysCase{"home_shows_the_first_refresh", {{Qt::Key_Home, plain}}, "14:30 · 10 oyentes"}),
    [](const testing::TestParamInfo<ChartKeysCase>& info) { return std::string(info.param.name); });

// What follows asks the chart what it writes where.

bool has_label(const HistoryChart& chart, const QString& text)
{
    const std::vector<HistoryChart::Label> labels = chart.labels();
    return std::any_of(labels.begin(), labels.end(),
                       [&](const HistoryChart::Label& label) { return label.text == text; });
}

std::string texts_of(const HistoryChart& chart)
{
    std::string texts;
    for (const HistoryChart::Label& label : chart.labels())
        texts += "[" + label.text.toStdString() + "] ";
    return texts;
}

TEST(HistoryChart, OffAirSentenceIsWrittenWholeAtEverySize)
{
    for (const int height : strip_heights) {
        SCOPED_TRACE(testing::Message() << height << " px high");
        HistoryChart chart;
        chart.show_points(off_air_since_five_minutes(Outcome::unreachable), now);
        chart.resize(420, height);
        EXPECT_TRUE(has_label(chart, "Sin conexión desde las 14:55")) << texts_of(chart);
    }
}

#ifndef _WIN32 // the texts are whole at Linux's font widths; Wine's elide them
TEST(HistoryChart, FoldedRangeTakesOffAirNowFromTheWindow)
{
    std::vector<HistoryPoint> points;
    for (std::int64_t time_ms = now - 7 * 24 * hour; time_ms < now; time_ms += 5 * minute)
        points.push_back(folded(time_ms, 12, 15));
    HistoryChart chart;
    send_key(chart, Qt::Key_3);
    chart.show_points(points, now, OffAirNow{Outcome::no_stream, now - 2 * minute});
    chart.resize(420, 40);
    EXPECT_TRUE(has_label(chart, "Sin transmisión desde las 14:58")) << texts_of(chart);
    EXPECT_TRUE(chart.accessibleDescription().contains("Sin transmisión desde las 14:58."));
    chart.show_points(points, now, std::nullopt);
    EXPECT_FALSE(chart.accessibleDescription().contains("desde las"));
}
#endif

TEST(HistoryChart, NoticeIsShownInTheStripAndEndsTheDescription)
{
    const QString notice = "Historial reparado: el archivo dañado quedó en /home/ana/.local/share/quentova-stats/"
                           "historial.sqlite3.dañado-20240909";
    std::vector<HistoryPoint> points;
    add_refreshes(points, now - hour, now, 10);
    HistoryChart chart;
    chart.show_points(points, now);
    chart.show_notice(notice);
    EXPECT_TRUE(chart.accessibleDescription().endsWith(notice)) << chart.accessibleDescription().toStdString();
    for (const int height : {25, 40, 110, 300}) {
        chart.resize(420, height);
        const std::vector<HistoryChart::Label> labels = chart.labels();
        const bool shown = std::any_of(labels.begin(), labels.end(), [&](const HistoryChart::Label& label) {
            return label.text.startsWith("Historial") && label.text.endsWith("20240909");
        });
        EXPECT_TRUE(shown) << height << " px: " << texts_of(chart);
    }
    chart.show_notice({});
    EXPECT_FALSE(chart.accessibleDescription().contains("Historial"));
}

TEST(HistoryChart, RangeWithAFractionWatchedSaysHowMuch)
{
    std::vector<HistoryPoint> points;
    add_refreshes(points, now - 20 * minute, now, 10);
    HistoryChart chart;
    send_key(chart, Qt::Key_1);
    chart.show_points(points, now);
    for (const int height : {40, 110, 300}) {
        chart.resize(420, height);
        EXPECT_TRUE(has_label(chart, "Datos de 20 min de 1 h")) << height << " px: " << texts_of(chart);
    }
    EXPECT_TRUE(chart.accessibleDescription().endsWith("Datos de 20 min de 1 h."));
}

// Two lines: the followed stream's, up to 57 at 14:10 with its song, and the server's total, up to 80.
std::vector<HistoryPoint> with_servers_total()
{
    std::vector<HistoryPoint> points;
    add_refreshes(points, now - hour, now + 1, 30, Outcome::on_air, 60);
    for (HistoryPoint& point : points) {
        const double wave = 10 * std::sin(static_cast<double>(point.time_ms - now) / (6 * minute));
        point.listeners = 30 + wave;
        point.total = 60 + 2 * wave;
        point.most = point.least = std::llround(*point.listeners);
    }
    HistoryPoint& peak = points[40];
    peak.listeners = 57;
    peak.most = peak.least = 57;
    peak.total = 80;
    peak.song = "Los Fabulosos Cadillacs – Matador";
    return points;
}

TEST(HistoryChart, LegendTellsTheLinesApartAndNoTextSitsOnALine)
{
    for (const int height : {110, 300}) {
        SCOPED_TRACE(testing::Message() << height << " px high");
        HistoryChart chart;
        send_key(chart, Qt::Key_1);
        chart.show_points(with_servers_total(), now);
        const QImage image = rendered(chart, {420, height});
        EXPECT_TRUE(has_label(chart, "Oyentes")) << texts_of(chart);
        EXPECT_TRUE(has_label(chart, "Total del servidor") || has_label(chart, "Total")) << texts_of(chart);
        for (const HistoryChart::Label& label : chart.labels()) {
            SCOPED_TRACE(label.text.toStdString());
            EXPECT_GE(contrast(label.colour.rgb(), card), 4.5);
            int on_lines = 0;
            for (int x = label.rect.left(); x <= label.rect.right(); ++x)
                for (int y = label.rect.top(); y <= label.rect.bottom(); ++y)
                    on_lines += teal(image.pixel(x, y)) || dim_teal(image.pixel(x, y)) || reddish(image.pixel(x, y));
            EXPECT_EQ(on_lines, label.colour == QColor(0x00, 0xad, 0xb5) ? on_lines : 0) << "line under the text";
        }
    }
    HistoryChart alone;
    std::vector<HistoryPoint> points;
    add_refreshes(points, now - hour, now, 10, Outcome::on_air, 10);
    alone.show_points(points, now);
    alone.resize(420, 300);
    EXPECT_FALSE(has_label(alone, "Total del servidor")) << "one line needs no legend";
}

#ifndef _WIN32 // the texts are whole at Linux's font widths; Wine's elide them
TEST(HistoryChart, AxisTopAndPeakLabelSpeakOfTheFollowedStream)
{
    HistoryChart chart;
    send_key(chart, Qt::Key_1);
    chart.show_points(with_servers_total(), now);
    chart.resize(420, 300);
    EXPECT_TRUE(has_label(chart, "57")) << texts_of(chart);
    EXPECT_FALSE(has_label(chart, "80")) << "the server's total is not the axis's figure";
    EXPECT_TRUE(has_label(chart, "57 · 14:10 · Los Fabulosos Cadillacs – Matador")) << texts_of(chart);

    chart.resize(200, 300);
    const std::vector<HistoryChart::Label> labels = chart.labels();
    EXPECT_TRUE(std::any_of(labels.begin(), labels.end(),
                            [](const HistoryChart::Label& label) {
                                return label.text.startsWith("57 · 14:10") && label.rect.width() <= 200;
                            }))
        << "without room, the song is cut or left out: " << texts_of(chart);
}
#endif

} // namespace
