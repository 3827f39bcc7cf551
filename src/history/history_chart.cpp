#include "history/history_chart.h"

#include "history/chart_points.h"
#include "history/time_axis.h"

#include <QAction>
#include <QDateTime>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStringList>
#include <QTimeZone>

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

const QColor card_colour(0x1e, 0x1e, 0x1e);
const QColor line_colour(0x00, 0xad, 0xb5);
const QColor total_colour(0x4e, 0x8a, 0x8e);
const QColor off_air_colour(0xb5, 0x4a, 0x4a, 80);
const QColor peak_colour(0xff, 0xff, 0xff);
const QColor text_colour(0xcc, 0xcc, 0xcc);
const QColor dim_text_colour(0x88, 0x88, 0x88);
const QColor grid_colour(0x2d, 0x2d, 0x2d);
const QColor focus_colour(0x00, 0x81, 0x8a);
constexpr int card_radius = 8;
constexpr int padding = 6;
constexpr int row_gap = 4;
constexpr int mark_padding = 5;
constexpr int mark_spacing = 4;
constexpr int min_plot_height = 24;
constexpr int min_drawn_height = 4; // a chart whose plot is lower than this is not drawn

} // namespace

HistoryChart::HistoryChart(QWidget* parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    setAccessibleName(QStringLiteral("Historial de oyentes"));
    setAccessibleDescription(history_description(points, shown_range, end_ms));

    export_action = new QAction(QStringLiteral("Exportar CSV…"), this);
    export_action->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_E));
    export_action->setShortcutContext(Qt::WindowShortcut);
    connect(export_action, &QAction::triggered, this, &HistoryChart::export_asked);
    addAction(export_action);
    setContextMenuPolicy(Qt::ActionsContextMenu);
}

void HistoryChart::show_points(std::vector<HistoryPoint> shown, std::int64_t now_ms)
{
    points = std::move(shown);
    end_ms = now_ms;
    const std::int64_t start_ms = range_start();
    peak = peak_of(points, start_ms, end_ms);
    total_differs = false;
    any_in_range = false;
    top_figure = 1;
    for (const HistoryPoint& point : points) {
        if (!overlaps(point, start_ms, end_ms))
            continue;
        any_in_range = true;
        total_differs = total_differs || lists_several_sources(point);
        top_figure = std::max({top_figure, most_of(point).value_or(0), server_total_of(point).value_or(0)});
    }
    setAccessibleDescription(history_description(points, shown_range, end_ms));
    update();
}

QRect HistoryChart::plot_area() const
{
    return layout().plot;
}

QRect HistoryChart::mark_area(HistoryRange range) const
{
    const auto at = std::find(ranges.begin(), ranges.end(), range);
    return layout().marks[static_cast<std::size_t>(at - ranges.begin())];
}

// No height of its own: the chart takes the room the layout leaves, and where
// the card needs it the chart gives it up rather than make the window taller
// (the window grows to what the content asks for at its width).
QSize HistoryChart::sizeHint() const
{
    return {240, 0};
}

QSize HistoryChart::minimumSizeHint() const
{
    return {80, 0};
}

QFont HistoryChart::small_font() const
{
    QFont small = font();
    small.setPointSize(8);
    return small;
}

HistoryChart::Layout HistoryChart::layout() const
{
    const QFontMetrics metrics(small_font());
    const int line = metrics.height();
    Layout result;
    QRect inner = rect().adjusted(padding, padding, -padding, -padding);
    if (inner.height() >= line + row_gap + min_plot_height) {
        result.marks_row = QRect(inner.left(), inner.top(), inner.width(), line);
        int left = inner.left();
        for (std::size_t index = 0; index < ranges.size(); ++index) {
            const int width = metrics.horizontalAdvance(range_mark_text(ranges[index])) + 2 * mark_padding;
            result.marks[index] = QRect(left, inner.top(), width, line);
            left += width + mark_spacing;
        }
        inner.setTop(inner.top() + line + row_gap);
    }
    if (inner.height() >= 2 * line + 2 * min_plot_height) {
        result.axes = true;
        inner.setBottom(inner.bottom() - line - row_gap);
        inner.setLeft(inner.left() + metrics.horizontalAdvance(figure_text(top_figure)) + row_gap);
    }
    result.peak_label = inner.height() >= 3 * line;
    result.headroom = result.peak_label ? line + row_gap : 0;
    result.plot = inner;
    return result;
}

std::int64_t HistoryChart::range_start() const
{
    return end_ms - length_of(shown_range).count();
}

double HistoryChart::x_of(const Layout& layout, std::int64_t time_ms) const
{
    const double length = static_cast<double>(length_of(shown_range).count());
    return layout.plot.left() + static_cast<double>(time_ms - range_start()) / length * layout.plot.width();
}

double HistoryChart::y_of(const Layout& layout, double figure) const
{
    const double bottom = layout.plot.bottom() + 0.5;
    const double top = layout.plot.top() + 0.5 + layout.headroom;
    // On a row's middle, so that a flat line is sharp.
    return std::floor(bottom - figure / top_figure * (bottom - top)) + 0.5;
}

void HistoryChart::paintEvent(QPaintEvent*)
{
    // Squeezed by the card, the chart is left out rather than drawn as a sliver.
    const Layout shape = layout();
    if (shape.plot.height() < min_drawn_height)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setFont(small_font());
    painter.setPen(hasFocus() ? QPen(focus_colour, 1) : Qt::NoPen);
    painter.setBrush(card_colour);
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), card_radius, card_radius);

    draw_marks(painter, shape);
    if (shape.axes)
        draw_axes(painter, shape);
    painter.save();
    painter.setClipRect(shape.plot.adjusted(-2, -2, 2, 2));
    draw_off_air(painter, shape);
    if (total_differs)
        draw_line(painter, shape, server_total_of, total_colour);
    draw_line(painter, shape, listeners_of, line_colour);
    painter.restore();
    if (peak)
        draw_peak(painter, shape);
    else if (!any_in_range && shape.plot.height() >= QFontMetrics(small_font()).height()) {
        painter.setPen(dim_text_colour);
        painter.drawText(shape.plot, Qt::AlignCenter, QStringLiteral("Sin datos todavía"));
    }
    draw_readout(painter, shape);
}

void HistoryChart::draw_marks(QPainter& painter, const Layout& layout) const
{
    if (layout.marks_row.isEmpty())
        return;
    for (std::size_t index = 0; index < ranges.size(); ++index) {
        const bool chosen = ranges[index] == shown_range;
        if (chosen) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(grid_colour);
            painter.drawRoundedRect(layout.marks[index], 4, 4);
        }
        painter.setPen(chosen ? line_colour : dim_text_colour);
        painter.drawText(layout.marks[index], Qt::AlignCenter, range_mark_text(ranges[index]));
    }
}

void HistoryChart::draw_axes(QPainter& painter, const Layout& layout) const
{
    const QRect& plot = layout.plot;
    const QFontMetrics metrics(painter.font());
    const int label_left = rect().left() + padding;
    for (const double figure : {0.0, top_figure}) {
        const double y = y_of(layout, figure);
        painter.setPen(grid_colour);
        painter.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
        painter.setPen(dim_text_colour);
        const QRect label(label_left, static_cast<int>(y) - metrics.height() / 2, plot.left() - label_left - row_gap,
                          metrics.height());
        painter.drawText(label, Qt::AlignRight | Qt::AlignVCenter, figure_text(figure));
    }

    const QString widest = QStringLiteral("00:00");
    const double room = metrics.horizontalAdvance(widest) + 16.0;
    const std::int64_t step_ms = tick_step_ms(length_of(shown_range).count(), plot.width(), room);
    for (const TimeTick& tick : time_ticks(range_start(), end_ms, step_ms, QTimeZone::systemTimeZone())) {
        const double x = x_of(layout, tick.time_ms);
        painter.setPen(grid_colour);
        painter.drawLine(QPointF(x, plot.top()), QPointF(x, plot.bottom()));
        const int width = metrics.horizontalAdvance(tick.label);
        const QRect label(static_cast<int>(x) - width / 2, plot.bottom() + row_gap, width, metrics.height());
        if (label.left() >= plot.left() && label.right() <= rect().right() - padding) {
            painter.setPen(dim_text_colour);
            painter.drawText(label, Qt::AlignCenter, tick.label);
        }
    }
}

void HistoryChart::draw_off_air(QPainter& painter, const Layout& layout)
{
    band_buffer.clear();
    const QRect& plot = layout.plot;
    for (const TimeSpan& off_air : off_air_spans(points, range_start(), end_ms)) {
        const double left = x_of(layout, off_air.begin_ms);
        const double right = std::max(x_of(layout, off_air.end_ms), left + 1);
        // Neighbouring times off air make one band, so that a month draws few rectangles.
        if (!band_buffer.isEmpty() && left <= band_buffer.back().right() + 1)
            band_buffer.back().setRight(std::max(band_buffer.back().right(), right));
        else
            band_buffer.append(QRectF(left, plot.top(), right - left, plot.height()));
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(off_air_colour);
    painter.drawRects(band_buffer.constData(), static_cast<int>(band_buffer.size()));
}

// The figure's line over the points, broken where a point has no figure or
// where the program was not running. When several points fall in one pixel
// column, only their lowest and highest figures are kept, in their order, so
// that the line has at most two points per column, on the column's middle.
void HistoryChart::draw_line(QPainter& painter, const Layout& layout,
                             std::optional<double> (*figure)(const HistoryPoint&), const QColor& colour)
{
    // A line one pixel wide is drawn by Qt's fast stroker; a wider one takes ten times as long.
    painter.setPen(QPen(colour, 1));
    painter.setBrush(Qt::NoBrush);
    line_buffer.clear();
    line_buffer.reserve(2 * (layout.plot.width() + 2));
    int column = INT_MIN;
    QPointF low;
    QPointF high;
    bool low_first = true;
    const auto end_column = [&] {
        if (column == INT_MIN)
            return;
        line_buffer.append(low_first ? low : high);
        if (low != high)
            line_buffer.append(low_first ? high : low);
        column = INT_MIN;
    };
    const auto end_run = [&] {
        end_column();
        if (line_buffer.size() == 1)
            painter.drawPoint(line_buffer.front());
        else if (line_buffer.size() > 1)
            painter.drawPolyline(line_buffer.constData(), static_cast<int>(line_buffer.size()));
        line_buffer.clear();
    };
    const HistoryPoint* previous = nullptr;
    for (const HistoryPoint& point : points) {
        const std::optional<double> value = figure(point);
        if (!value || !overlaps(point, range_start(), end_ms)) {
            end_run();
            previous = nullptr;
            continue;
        }
        if (previous && !joined(*previous, point))
            end_run();
        previous = &point;
        const int at_column = static_cast<int>(std::floor(x_of(layout, middle_of(point))));
        const QPointF at(at_column + 0.5, y_of(layout, *value));
        if (at_column != column) {
            end_column();
            column = at_column;
            low = high = at;
            low_first = true;
        } else if (at.y() > low.y()) {
            low = at;
            low_first = false;
        } else if (at.y() < high.y()) {
            high = at;
            low_first = true;
        }
    }
    end_run();
}

void HistoryChart::draw_peak(QPainter& painter, const Layout& layout) const
{
    const HistoryPoint& point = points[*peak];
    const QPointF at(x_of(layout, middle_of(point)), y_of(layout, *most_of(point)));
    painter.setPen(Qt::NoPen);
    painter.setBrush(peak_colour);
    painter.drawEllipse(at, 2.5, 2.5);
    if (!layout.peak_label)
        return;
    const QString text = figure_text(*most_of(point)) + QStringLiteral(" · ") + moment_text(point.time_ms, shown_range);
    const QFontMetrics metrics(painter.font());
    const int width = metrics.horizontalAdvance(text);
    const bool fits_right = at.x() + 4 + width <= layout.plot.right();
    const QRectF label(fits_right ? at.x() + 4 : at.x() - 4 - width, at.y() - 2 - metrics.height(), width,
                       metrics.height());
    painter.setPen(text_colour);
    painter.drawText(label, Qt::AlignCenter, text);
}

void HistoryChart::draw_readout(QPainter& painter, const Layout& layout) const
{
    if (!cursor_ms)
        return;
    const QRect& plot = layout.plot;
    const double x = x_of(layout, *cursor_ms);
    painter.setPen(QPen(QColor(0xcc, 0xcc, 0xcc, 110), 1));
    painter.drawLine(QPointF(x, plot.top()), QPointF(x, plot.bottom()));

    const QString text = readout();
    const QFontMetrics metrics(painter.font());
    const int width = metrics.horizontalAdvance(text) + 2 * mark_padding;
    QRect box(0, 0, width, metrics.height());
    if (!layout.marks_row.isEmpty()) {
        box.moveTopRight(layout.marks_row.topRight());
    } else {
        // Over a sparkline, on the side away from the place pointed at.
        box.moveTop(plot.top());
        if (x > plot.center().x())
            box.moveLeft(plot.left());
        else
            box.moveRight(plot.right());
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0x1e, 0x1e, 0x1e, 220));
        painter.drawRoundedRect(box, 4, 4);
    }
    painter.setPen(text_colour);
    painter.drawText(box, Qt::AlignCenter, text);
}

QString HistoryChart::readout() const
{
    if (!cursor_ms)
        return {};
    // The nearest point stands for the time pointed at if it is no further than
    // a gap the line would join, or two pixel columns on a long range.
    const std::int64_t column_ms = length_of(shown_range).count() / std::max(1, layout().plot.width());
    return readout_text(points, *cursor_ms, std::max(join_limit_ms, 2 * column_ms), shown_range);
}

void HistoryChart::choose_range(HistoryRange range)
{
    if (range == shown_range)
        return;
    shown_range = range;
    cursor_ms.reset();
    update();
    emit range_chosen(range);
}

void HistoryChart::point_at(std::optional<std::int64_t> time_ms)
{
    if (time_ms == cursor_ms)
        return;
    cursor_ms = time_ms;
    update();
}

void HistoryChart::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    const Layout shape = layout();
    for (std::size_t index = 0; index < ranges.size(); ++index) {
        if (shape.marks[index].contains(event->position().toPoint())) {
            choose_range(ranges[index]);
            return;
        }
    }
    QWidget::mousePressEvent(event);
}

void HistoryChart::mouseMoveEvent(QMouseEvent* event)
{
    const Layout shape = layout();
    const QPoint at = event->position().toPoint();
    const bool over_mark =
        std::any_of(shape.marks.begin(), shape.marks.end(), [&](const QRect& mark) { return mark.contains(at); });
    setCursor(over_mark ? Qt::PointingHandCursor : Qt::ArrowCursor);
    const QRect& plot = shape.plot;
    if (over_mark || at.x() < plot.left() || at.x() > plot.right() || plot.width() <= 0) {
        point_at(std::nullopt);
        return;
    }
    const double share = static_cast<double>(at.x() - plot.left()) / plot.width();
    point_at(range_start() + std::llround(share * static_cast<double>(length_of(shown_range).count())));
}

void HistoryChart::leaveEvent(QEvent* event)
{
    point_at(std::nullopt);
    QWidget::leaveEvent(event);
}

void HistoryChart::focusOutEvent(QFocusEvent* event)
{
    if (!underMouse())
        point_at(std::nullopt);
    QWidget::focusOutEvent(event);
}

void HistoryChart::keyPressEvent(QKeyEvent* event)
{
    const auto chosen = std::find(ranges.begin(), ranges.end(), shown_range) - ranges.begin();
    const std::int64_t step_ms = length_of(shown_range).count() / 100;
    switch (event->key()) {
    case Qt::Key_1:
    case Qt::Key_2:
    case Qt::Key_3:
    case Qt::Key_4:
        choose_range(ranges[static_cast<std::size_t>(event->key() - Qt::Key_1)]);
        break;
    case Qt::Key_PageUp:
        choose_range(ranges[static_cast<std::size_t>(std::max<std::ptrdiff_t>(chosen - 1, 0))]);
        break;
    case Qt::Key_PageDown:
        choose_range(ranges[static_cast<std::size_t>(std::min<std::ptrdiff_t>(chosen + 1, ranges.size() - 1))]);
        break;
    case Qt::Key_Left:
    case Qt::Key_Right: {
        // The first press shows the newest time; each next one moves by a hundredth of the range.
        const std::int64_t moved =
            !cursor_ms ? end_ms : *cursor_ms + (event->key() == Qt::Key_Left ? -step_ms : step_ms);
        point_at(std::clamp(moved, range_start(), end_ms));
        break;
    }
    case Qt::Key_Escape:
        if (!cursor_ms)
            return QWidget::keyPressEvent(event);
        point_at(std::nullopt);
        break;
    default:
        QWidget::keyPressEvent(event);
    }
}
