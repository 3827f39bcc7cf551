#include "history/history_chart.h"

#include "history/chart_style.h"

#include <QAction>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QRegion>

#include <algorithm>
#include <climits>
#include <cmath>

using namespace chart_style;

HistoryChart::HistoryChart(QWidget* parent, HistoryRange range) : QWidget(parent), shown_range(range)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    setAccessibleName(QStringLiteral("Historial de oyentes"));
    setAccessibleDescription(history_description(points, shown_range, end_ms, off_air, notice, zone));

    export_action = new QAction(QStringLiteral("Exportar CSV…"), this);
    export_action->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_E));
    export_action->setShortcutContext(Qt::WindowShortcut);
    connect(export_action, &QAction::triggered, this, &HistoryChart::export_asked);
    addAction(export_action);
    report_action = new QAction(QStringLiteral("Informe de audiencia…"), this);
    report_action->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_I));
    report_action->setShortcutContext(Qt::WindowShortcut);
    connect(report_action, &QAction::triggered, this, &HistoryChart::report_asked);
    addAction(report_action);
    setContextMenuPolicy(Qt::ActionsContextMenu);
}

void HistoryChart::show_points(std::vector<HistoryPoint> shown, std::int64_t now_ms)
{
    const std::optional<OffAirNow> off_air_then = off_air_now(shown, now_ms);
    show_points(std::move(shown), now_ms, off_air_then);
}

void HistoryChart::show_points(std::vector<HistoryPoint> shown, std::int64_t now_ms,
                               std::optional<OffAirNow> off_air_then)
{
    points = std::move(shown);
    end_ms = now_ms;
    off_air = off_air_then;
    zone = local_zone();
    refresh_facts();
}

void HistoryChart::show_notice(const QString& text)
{
    notice = plain_line(text);
    refresh_facts();
}

void HistoryChart::refresh_facts()
{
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
    off_air_times = off_air_spans(points, start_ms, end_ms);

    captions.clear();
    if (off_air)
        captions.push_back({Caption::off_air, off_air_now_text(*off_air, end_ms, zone)});
    if (!notice.isEmpty())
        captions.push_back({Caption::notice, notice});
    if (peak)
        captions.push_back({Caption::peak, peak_text(points[*peak], shown_range, zone)});
    if (any_in_range) {
        const QString watched = watched_text(watched_ms(points, start_ms, end_ms), shown_range);
        if (!watched.isEmpty())
            captions.push_back({Caption::watched, watched});
    }
    setAccessibleDescription(history_description(points, shown_range, end_ms, off_air, notice, zone));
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

std::int64_t HistoryChart::range_start() const
{
    return end_ms - length_of(shown_range).count();
}

std::int64_t HistoryChart::pixel_ms(const Layout& layout) const
{
    return length_of(shown_range).count() / std::max(1, layout.plot.width());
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

std::vector<TimeTick> HistoryChart::ticks(const Layout& layout) const
{
    const double room = QFontMetrics(small_font()).horizontalAdvance(QStringLiteral("00:00")) + label_room_px;
    const std::int64_t step_ms = tick_step_ms(length_of(shown_range).count(), layout.plot.width(), room);
    return time_ticks(range_start(), end_ms, step_ms, zone);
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
        draw_grid(painter, shape);
    painter.save();
    painter.setClipRect(shape.plot.adjusted(-2, -2, 2, 2));
    draw_off_air(painter, shape);
    if (total_differs)
        draw_line(painter, shape, server_total_of, total_colour);
    draw_line(painter, shape, listeners_of, line_colour);
    painter.restore();
    draw_pointer(painter, shape);
    if (peak)
        draw_peak(painter, shape);
    draw_labels(painter, labels_of(shape));
}

void HistoryChart::draw_marks(QPainter& painter, const Layout& layout) const
{
    if (layout.marks_row.isEmpty())
        return;
    const auto chosen = std::find(ranges.begin(), ranges.end(), shown_range) - ranges.begin();
    painter.setPen(Qt::NoPen);
    painter.setBrush(grid_colour);
    painter.drawRoundedRect(layout.marks[static_cast<std::size_t>(chosen)], 4, 4);
}

void HistoryChart::draw_grid(QPainter& painter, const Layout& layout) const
{
    const QRect& plot = layout.plot;
    painter.setPen(grid_colour);
    for (const double figure : {0.0, peak ? *most_of(points[*peak]) : 0.0}) {
        const double y = y_of(layout, figure);
        painter.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
    }
    for (const TimeTick& tick : ticks(layout)) {
        const double x = x_of(layout, tick.time_ms);
        painter.drawLine(QPointF(x, plot.top()), QPointF(x, plot.bottom()));
    }
}

void HistoryChart::draw_off_air(QPainter& painter, const Layout& layout)
{
    band_buffer.clear();
    const QRect& plot = layout.plot;
    // Below the peak's label, whose text keeps its contrast on the card.
    const int top = plot.top() + layout.headroom;
    for (const TimeSpan& off_air_time : off_air_times) {
        const double left = x_of(layout, off_air_time.begin_ms);
        const double right = std::max(x_of(layout, off_air_time.end_ms), left + 1);
        // Neighbouring times off air make one band, so that a month draws few rectangles.
        if (!band_buffer.isEmpty() && left <= band_buffer.back().right() + 1)
            band_buffer.back().setRight(std::max(band_buffer.back().right(), right));
        else
            band_buffer.append(QRectF(left, top, right - left, plot.bottom() + 1 - top));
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
}

// The place pointed at: a line across the plot that leaves the bands off air
// as they are, and a mark under the plot that shows it inside them too.
void HistoryChart::draw_pointer(QPainter& painter, const Layout& layout) const
{
    if (!cursor_ms)
        return;
    const QRect& plot = layout.plot;
    const double x = x_of(layout, *cursor_ms);
    QRegion outside_bands(plot.adjusted(-1, 0, 1, 0));
    for (const QRectF& band : band_buffer)
        outside_bands -= band.toAlignedRect();
    painter.save();
    painter.setClipRegion(outside_bands);
    painter.setPen(QPen(pointer_colour, 1));
    // Below the peak's label, which it would cross.
    painter.drawLine(QPointF(x, plot.top() + layout.headroom), QPointF(x, plot.bottom()));
    painter.restore();
    const std::array<QPointF, 3> mark{QPointF(x, plot.bottom() + 1.5), QPointF(x - 3, plot.bottom() + 4.5),
                                      QPointF(x + 3, plot.bottom() + 4.5)};
    painter.setPen(Qt::NoPen);
    painter.setBrush(text_colour);
    painter.drawPolygon(mark.data(), static_cast<int>(mark.size()));
}

void HistoryChart::draw_labels(QPainter& painter, const std::vector<Label>& labels) const
{
    for (const Label& label : labels) {
        if (label.boxed) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(readout_box_colour);
            painter.drawRoundedRect(label.rect, 4, 4);
        }
        if (label.swatch) {
            const double y = label.rect.center().y() + 0.5;
            painter.setPen(QPen(*label.swatch, 2));
            painter.drawLine(QPointF(label.rect.left() - swatch_gap - swatch_width, y),
                             QPointF(label.rect.left() - swatch_gap, y));
        }
        painter.setPen(label.colour);
        painter.drawText(label.rect, label.alignment, label.text);
    }
}

QString HistoryChart::readout() const
{
    return readout_with(ReadoutDetail::full);
}

QString HistoryChart::readout_with(ReadoutDetail detail) const
{
    if (!cursor_ms)
        return {};
    // The nearest point stands for the time pointed at if it is no further than
    // a gap the line would join, or two pixel columns on a long range.
    const std::int64_t reach_ms = std::max(longest_refresh_gap_ms, 2 * pixel_ms(layout()));
    return readout_text(points, *cursor_ms, reach_ms, shown_range, zone, detail);
}

void HistoryChart::choose_range(HistoryRange range)
{
    if (range == shown_range)
        return;
    shown_range = range;
    cursor_ms.reset();
    refresh_facts();
    emit range_chosen(range);
}

void HistoryChart::point_at(std::optional<std::int64_t> time_ms)
{
    if (time_ms == cursor_ms)
        return;
    cursor_ms = time_ms;
    update();
}

void HistoryChart::step(ChartStep how)
{
    const std::optional<std::size_t> index =
        stepped_point(points, range_start(), end_ms, cursor_ms, how, pixel_ms(layout()));
    if (index)
        point_at(middle_of(points[*index]));
    else if (!cursor_ms)
        point_at(end_ms);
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
    const bool by_changes = event->modifiers() & Qt::ControlModifier;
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
        step(by_changes ? ChartStep::earlier_change : ChartStep::earlier);
        break;
    case Qt::Key_Right:
        step(by_changes ? ChartStep::later_change : ChartStep::later);
        break;
    case Qt::Key_Home:
        step(ChartStep::first);
        break;
    case Qt::Key_End:
        step(ChartStep::last);
        break;
    case Qt::Key_Escape:
        if (!cursor_ms)
            return QWidget::keyPressEvent(event);
        point_at(std::nullopt);
        break;
    default:
        QWidget::keyPressEvent(event);
    }
}
