// Where the chart's parts and words go at its present size: the marks, the
// captions, the legend or readout, the axes' figures and times, the peak's label.
#include "history/history_chart.h"

#include "history/chart_style.h"

#include <QFontMetrics>

#include <algorithm>
#include <iterator>

using namespace chart_style;

namespace {

// A text's width in whole pixels, with the fraction of one that the advance
// leaves out, so that a text given exactly its width is neither cut nor elided.
int width_of(const QFontMetrics& metrics, const QString& text)
{
    return metrics.horizontalAdvance(text) + 1;
}

} // namespace

// With the marks above the plot and the captions in a row under them when
// there is room for both, the peak's words among them when its label has no
// room beside its mark; otherwise a sparkline with its words at its left.
HistoryChart::Layout HistoryChart::layout() const
{
    const QRect inner = rect().adjusted(padding, padding, -padding, -padding);
    std::vector<Caption> without_peak;
    std::copy_if(captions.begin(), captions.end(), std::back_inserter(without_peak),
                 [](const Caption& caption) { return caption.kind != Caption::peak; });
    if (const std::optional<Layout> marked = layout_with_marks(inner, without_peak)) {
        if (!peak || marked->peak_label)
            return *marked;
        if (const std::optional<Layout> with_peak = layout_with_marks(inner, captions))
            return *with_peak;
    }
    return sparkline_layout(inner);
}

std::optional<HistoryChart::Layout> HistoryChart::layout_with_marks(QRect inner,
                                                                    const std::vector<Caption>& shown) const
{
    const QFontMetrics metrics(small_font());
    const int line = metrics.height();
    const int words_height = shown.empty() ? 0 : line + row_gap;
    if (inner.height() < line + row_gap + words_height + min_plot_height)
        return std::nullopt;
    Layout result;
    result.marks_row = QRect(inner.left(), inner.top(), inner.width(), line);
    int left = inner.left();
    for (std::size_t index = 0; index < ranges.size(); ++index) {
        const int width = width_of(metrics, range_mark_text(ranges[index])) + 2 * mark_padding;
        result.marks[index] = QRect(left, inner.top(), width, line);
        left += width + mark_spacing;
    }
    inner.setTop(inner.top() + line + row_gap);
    if (!shown.empty()) {
        result.words = QRect(inner.left(), inner.top(), inner.width(), line);
        result.captions = shown;
        inner.setTop(inner.top() + words_height);
    }
    if (inner.height() >= 2 * line + 2 * min_plot_height) {
        result.axes = true;
        inner.setBottom(inner.bottom() - line - row_gap);
        const QString widest = figure_text(peak ? *most_of(points[*peak]) : 0);
        inner.setLeft(inner.left() + width_of(metrics, widest) + row_gap);
    }
    result.peak_label = inner.height() >= 3 * line;
    result.headroom = result.peak_label ? line + row_gap : 0;
    result.plot = inner;
    return result;
}

HistoryChart::Layout HistoryChart::sparkline_layout(QRect inner) const
{
    const QFontMetrics metrics(small_font());
    const int line = metrics.height();
    Layout result;
    result.plot = inner;
    // The words may use the padding above and below the curve.
    const QRect room = rect().adjusted(padding, 2, -padding, -2);
    const std::size_t lines = std::min(captions.size(), static_cast<std::size_t>(std::max(0, room.height() / line)));
    if (lines == 0)
        return result;
    result.captions.assign(captions.begin(), captions.begin() + static_cast<std::ptrdiff_t>(lines));
    // A notice is cut to the width the others take, so that the curve keeps its room.
    const int usual = width_of(metrics, QStringLiteral("Sin transmisión desde las 00:00"));
    int width = 0;
    int off_air_width = 0;
    for (const Caption& caption : result.captions) {
        const int needed = width_of(metrics, caption.text);
        width = std::max(width, caption.kind == Caption::notice ? std::min(needed, usual) : needed);
        if (caption.kind == Caption::off_air)
            off_air_width = needed;
    }
    // The words take a share of the width, but the off-air sentence is never cut
    // while the curve keeps its least room (wider fonts, as Windows' are, need it).
    const int share = static_cast<int>(inner.width() * words_share);
    width = std::min(width, std::max(share, std::min(off_air_width, inner.width() - min_plot_width)));
    const int height = static_cast<int>(lines) * line;
    result.words = QRect(inner.left(), room.top() + (room.height() - height) / 2, width, height);
    result.plot.setLeft(result.words.right() + 1 + caption_gap);
    return result;
}

std::vector<HistoryChart::Label> HistoryChart::labels() const
{
    return labels_of(layout());
}

std::vector<HistoryChart::Label> HistoryChart::labels_of(const Layout& layout) const
{
    std::vector<Label> labels;
    if (layout.plot.height() < min_drawn_height)
        return labels;
    if (!layout.marks_row.isEmpty()) {
        for (std::size_t index = 0; index < ranges.size(); ++index)
            labels.emplace_back(range_mark_text(ranges[index]), layout.marks[index],
                                ranges[index] == shown_range ? line_colour : dim_text_colour, Qt::AlignCenter);
    }
    const std::vector<Caption> shown = captions_shown(layout);
    add_caption_labels(labels, layout, shown);
    if (layout.axes)
        add_axis_labels(labels, layout);
    if (peak && layout.peak_label)
        add_peak_label(labels, layout);
    if (!any_in_range && layout.plot.height() >= QFontMetrics(small_font()).height())
        labels.emplace_back(QStringLiteral("Sin datos todavía"), layout.plot, dim_text_colour, Qt::AlignCenter);
    const bool readout_said = std::any_of(shown.begin(), shown.end(),
                                          [](const Caption& caption) { return caption.kind == Caption::readout; });
    if (!readout_said)
        add_legend_or_readout(labels, layout);
    return labels;
}

// The captions the layout has room for. In a sparkline pointed at, the
// readout comes next after the one that says the stream is off air.
std::vector<HistoryChart::Caption> HistoryChart::captions_shown(const Layout& layout) const
{
    if (!cursor_ms || !layout.marks_row.isEmpty() || layout.captions.empty())
        return layout.captions;
    std::vector<Caption> shown = layout.captions;
    const auto after_off_air = shown.begin() + (shown.front().kind == Caption::off_air ? 1 : 0);
    shown.insert(after_off_air, {Caption::readout, readout_for(layout.words.width())});
    shown.pop_back();
    return shown;
}

// A sparkline's captions one under another at its left; otherwise side by
// side in their row, the first ones whole.
void HistoryChart::add_caption_labels(std::vector<Label>& labels, const Layout& layout,
                                      const std::vector<Caption>& shown) const
{
    const QFontMetrics metrics(small_font());
    const bool column = layout.marks_row.isEmpty();
    int x = layout.words.left();
    int y = layout.words.top();
    for (const Caption& caption : shown) {
        const int room = column ? layout.words.width() : layout.words.right() + 1 - x;
        if (room < min_elided_width)
            break;
        // A notice names a file: its start and its end say the most.
        const Qt::TextElideMode mode = caption.kind == Caption::notice ? Qt::ElideMiddle : Qt::ElideRight;
        const QString text = metrics.elidedText(caption.text, mode, room);
        const int width = std::min(width_of(metrics, text), room);
        const QColor colour = caption.kind == Caption::off_air   ? warning_colour
                              : caption.kind == Caption::watched ? dim_text_colour
                                                                 : text_colour;
        labels.emplace_back(text, QRect(x, y, width, metrics.height()), colour);
        if (column)
            y += metrics.height();
        else
            x += width + caption_gap;
    }
}

// Over the marks' row's free end: the readout while a place is pointed at,
// otherwise the legend when the server's total is drawn too. Over a
// sparkline without room for it beside, the readout on a box on the side
// away from the place.
void HistoryChart::add_legend_or_readout(std::vector<Label>& labels, const Layout& layout) const
{
    const QFontMetrics metrics(small_font());
    const int line = metrics.height();
    const QRect& plot = layout.plot;
    if (cursor_ms && layout.marks_row.isEmpty()) {
        const int room = static_cast<int>(plot.width() * readout_share) - 2 * mark_padding;
        if (room < min_elided_width)
            return;
        const QString text = metrics.elidedText(readout_for(room), Qt::ElideRight, room);
        QRect box(0, plot.top(), width_of(metrics, text) + 2 * mark_padding, line);
        if (x_of(layout, *cursor_ms) > plot.center().x())
            box.moveLeft(plot.left());
        else
            box.moveRight(plot.right());
        labels.emplace_back(text, box, text_colour, Qt::AlignCenter, std::nullopt, true);
        return;
    }
    if (layout.marks_row.isEmpty())
        return;
    const int left = layout.marks.back().right() + 1 + caption_gap;
    const int right = layout.marks_row.right();
    if (cursor_ms) {
        const QString text = metrics.elidedText(readout(), Qt::ElideRight, right + 1 - left);
        const int width = width_of(metrics, text);
        if (right + 1 - left >= min_elided_width)
            labels.emplace_back(text, QRect(right + 1 - width, layout.marks_row.top(), width, line), text_colour,
                                Qt::AlignRight | Qt::AlignVCenter);
        return;
    }
    if (!total_differs)
        return;
    // The total's name is shortened where the whole one leaves no room (wider fonts, as Windows' are).
    std::array<std::pair<QString, QColor>, 2> entries{
        {{QStringLiteral("Oyentes"), line_colour}, {QStringLiteral("Total del servidor"), total_colour}}};
    const auto width_of_entries = [&] {
        int width = caption_gap;
        for (const auto& [text, colour] : entries)
            width += swatch_width + swatch_gap + width_of(metrics, text);
        return width;
    };
    if (width_of_entries() > right + 1 - left)
        entries[1].first = QStringLiteral("Total");
    const int width = width_of_entries();
    if (width > right + 1 - left)
        return;
    int x = right + 1 - width;
    for (const auto& [text, colour] : entries) {
        x += swatch_width + swatch_gap;
        const int text_width = width_of(metrics, text);
        labels.emplace_back(text, QRect(x, layout.marks_row.top(), text_width, line), text_colour,
                            Qt::AlignLeft | Qt::AlignVCenter, colour);
        x += text_width + caption_gap;
    }
}

// The figures at the bottom and at the peak of the followed stream's line,
// which the peak's label names too, and the times below.
void HistoryChart::add_axis_labels(std::vector<Label>& labels, const Layout& layout) const
{
    const QFontMetrics metrics(small_font());
    const int line = metrics.height();
    const QRect& plot = layout.plot;
    const int label_left = rect().left() + padding;
    const auto figure_label = [&](double figure) {
        const QRect where(label_left, static_cast<int>(y_of(layout, figure)) - line / 2,
                          plot.left() - label_left - row_gap, line);
        return Label(figure_text(figure), where, dim_text_colour, Qt::AlignRight | Qt::AlignVCenter);
    };
    const Label bottom = figure_label(0);
    if (peak) {
        const Label top = figure_label(*most_of(points[*peak]));
        labels.push_back(top);
        if (!top.rect.intersects(bottom.rect))
            labels.push_back(bottom);
    } else {
        labels.push_back(bottom);
    }
    for (const TimeTick& tick : ticks(layout)) {
        const int width = width_of(metrics, tick.label);
        const QRect where(static_cast<int>(x_of(layout, tick.time_ms)) - width / 2, plot.bottom() + row_gap, width,
                          line);
        if (where.left() >= plot.left() && where.right() <= rect().right() - padding)
            labels.emplace_back(tick.label, where, dim_text_colour, Qt::AlignCenter);
    }
}

// Beside the peak's mark, just above it where no line or band is in the way,
// otherwise above the highest figure drawn, where no line goes; with the song
// then playing wherever there is room for it.
void HistoryChart::add_peak_label(std::vector<Label>& labels, const Layout& layout) const
{
    const QFontMetrics metrics(small_font());
    const int line = metrics.height();
    const HistoryPoint& point = points[*peak];
    const QPointF at(x_of(layout, middle_of(point)), y_of(layout, *most_of(point)));
    const QString base = peak_label_text(point, shown_range, zone);
    const QString song = song_text(point);
    const auto text_for = [&](int room) {
        const QString before_song = base + QStringLiteral(" · ");
        const int song_room = room - width_of(metrics, before_song);
        if (song.isEmpty() || (song_room < min_elided_width && width_of(metrics, song) > song_room))
            return base;
        return before_song + metrics.elidedText(song, Qt::ElideRight, song_room);
    };
    const int right_room = static_cast<int>(layout.plot.right() - (at.x() + 4));
    const int left_room = static_cast<int>(at.x() - 4 - layout.plot.left());
    // With the song when it fits: near the mark, else above every line; then likewise without it.
    std::vector<std::pair<QString, QRect>> places;
    const auto add_places = [&](int top, bool with_song) {
        for (const bool right : {true, false}) {
            const int room = right ? right_room : left_room;
            if (width_of(metrics, base) > room)
                continue;
            const QString text = with_song ? text_for(room) : base;
            if (with_song && text == base && !song.isEmpty())
                continue;
            const int width = width_of(metrics, text);
            const int left = right ? static_cast<int>(at.x() + 4) : static_cast<int>(at.x() - 4) - width;
            places.emplace_back(text, QRect(left, top, width, line));
        }
    };
    const int above_mark = static_cast<int>(at.y()) - 2 - line;
    add_places(above_mark, true);
    add_places(layout.plot.top(), true);
    add_places(above_mark, false);
    add_places(layout.plot.top(), false);
    for (const auto& [text, place] : places) {
        if (place.top() >= layout.plot.top() && clear_of_lines(layout, place)) {
            labels.emplace_back(text, place, text_colour);
            return;
        }
    }
}

// Whether a text at `where` leaves every line and band drawn as it is.
bool HistoryChart::clear_of_lines(const Layout& layout, const QRect& where) const
{
    const QRectF around = QRectF(where).adjusted(-1, -1, 1, 1);
    if (around.bottom() >= layout.plot.top() + layout.headroom) {
        for (const TimeSpan& band : off_air_times) {
            const double left = x_of(layout, band.begin_ms);
            if (std::max(x_of(layout, band.end_ms), left + 1) >= around.left() && left <= around.right())
                return false;
        }
    }
    const auto side = [&](double y) { return y < around.top() ? -1 : (y > around.bottom() ? 1 : 0); };
    for (const auto figure : {listeners_of, server_total_of}) {
        if (figure == server_total_of && !total_differs)
            continue;
        std::optional<int> previous_side;
        const HistoryPoint* previous = nullptr;
        for (const HistoryPoint& point : points) {
            const std::optional<double> value = figure(point);
            if (!value || !overlaps(point, range_start(), end_ms) || (previous && !joined(*previous, point)))
                previous_side.reset();
            previous = &point;
            if (!value || !overlaps(point, range_start(), end_ms))
                continue;
            const double x = x_of(layout, middle_of(point));
            const int here = side(y_of(layout, *value));
            // On the text, or from above it to below it across its width.
            if (x >= around.left() - 1 && x <= around.right() + 1
                && (here == 0 || (previous_side && *previous_side * here < 0)))
                return false;
            previous_side = here;
        }
    }
    return true;
}

// The readout that says the most within `width` pixels, the song left out first, then the server's total.
QString HistoryChart::readout_for(int width) const
{
    const QFontMetrics metrics(small_font());
    for (const ReadoutDetail detail : {ReadoutDetail::full, ReadoutDetail::without_song}) {
        const QString text = readout_with(detail);
        if (width_of(metrics, text) <= width)
            return text;
    }
    return readout_with(ReadoutDetail::followed_only);
}
