#pragma once

#include "history/chart_points.h"
#include "history/chart_texts.h"
#include "history/history.h"
#include "history/time_axis.h"

#include <QColor>
#include <QPolygonF>
#include <QRect>
#include <QString>
#include <QTimeZone>
#include <QVector>
#include <QWidget>

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

class QAction;

// The current server's listeners over a range, drawn on a card: a sparkline
// with its words beside it when short; the range marks, the legend, the
// readout and the axes as its height allows. Off air now, it says since when
// at every size. A click on a range's mark, or the keys 1–4, choose the range;
// Page Up and Page Down step to the shorter or the longer one. Pointing at the
// chart shows the time, figures and song there; Left and Right step from
// refresh to refresh (or pixel to pixel where they are closer), Ctrl+Left and
// Ctrl+Right to the previous or next change of outcome, Home and End to the
// first and last point; Escape hides the readout. Its context menu and Ctrl+E
// ask for the export.
class HistoryChart : public QWidget
{
    Q_OBJECT

public:
    static constexpr std::array ranges{HistoryRange::hour, HistoryRange::day, HistoryRange::week, HistoryRange::month};

    // A text the chart draws: as drawn (elided to fit), where, and in which colour.
    struct Label
    {
        Label(QString text, QRect rect, QColor colour, Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter,
              std::optional<QColor> swatch = std::nullopt, bool boxed = false)
            : text(std::move(text)), rect(rect), colour(colour), alignment(alignment), swatch(swatch), boxed(boxed)
        {
        }

        QString text;
        QRect rect;
        QColor colour;
        Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter;
        std::optional<QColor> swatch; // a legend's line, drawn before the text
        bool boxed = false;           // drawn on a box of the card's colour, over the plot
    };

    // `range`: the range shown first, as the user last chose it.
    explicit HistoryChart(QWidget* parent = nullptr, HistoryRange range = HistoryRange::day);

    // The points of the range shown, oldest first, and the time the range ends
    // (now), UTC ms. Whether the stream is off air now is read from the points'
    // last refreshes.
    void show_points(std::vector<HistoryPoint> points, std::int64_t now_ms);
    // The same, with the stream off air now, or not, as the caller knows it: a
    // folded range's points say nothing of it, so the window reckons it from
    // the last refreshes with off_air_now() and passes it here.
    void show_points(std::vector<HistoryPoint> points, std::int64_t now_ms, std::optional<OffAirNow> off_air);
    // A line that the chart shows and its description ends with until another
    // replaces it; an empty one removes it.
    void show_notice(const QString& notice);
    HistoryRange range() const { return shown_range; }

    // Where the curve is drawn, and where a range's mark is (empty while there is no room for it).
    QRect plot_area() const;
    QRect mark_area(HistoryRange range) const;
    // The readout of the place pointed at, empty when none is.
    QString readout() const;
    // Every text the chart draws at its present size.
    std::vector<Label> labels() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void range_chosen(HistoryRange range);
    void export_asked();
    void report_asked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    // A line of words beside the curve, by what it says.
    struct Caption
    {
        enum Kind { off_air, notice, peak, watched, readout };
        Kind kind;
        QString text;
    };

    // Where each part goes at the widget's present size.
    struct Layout
    {
        QRect plot;
        QRect marks_row; // empty in a sparkline
        std::array<QRect, ranges.size()> marks{};
        QRect words;                   // the captions: a row under the marks, or a sparkline's column
        std::vector<Caption> captions; // those that have room, in the order they are drawn
        bool axes = false;
        bool peak_label = false;
        int headroom = 0; // room above the highest figure for the peak's label
    };

    void refresh_facts();
    Layout layout() const;
    std::optional<Layout> layout_with_marks(QRect inner, const std::vector<Caption>& shown) const;
    Layout sparkline_layout(QRect inner) const;
    std::vector<Label> labels_of(const Layout& layout) const;
    std::vector<TimeTick> ticks(const Layout& layout) const;
    QFont small_font() const;
    void choose_range(HistoryRange range);
    void point_at(std::optional<std::int64_t> time_ms);
    void step(ChartStep step);
    std::int64_t range_start() const;
    std::int64_t pixel_ms(const Layout& layout) const;
    double x_of(const Layout& layout, std::int64_t time_ms) const;
    double y_of(const Layout& layout, double figure) const;

    std::vector<Caption> captions_shown(const Layout& layout) const;
    QString readout_with(ReadoutDetail detail) const;
    QString readout_for(int width) const;
    void add_caption_labels(std::vector<Label>& labels, const Layout& layout, const std::vector<Caption>& shown) const;
    void add_legend_or_readout(std::vector<Label>& labels, const Layout& layout) const;
    void add_axis_labels(std::vector<Label>& labels, const Layout& layout) const;
    void add_peak_label(std::vector<Label>& labels, const Layout& layout) const;
    bool clear_of_lines(const Layout& layout, const QRect& where) const;

    void draw_marks(QPainter& painter, const Layout& layout) const;
    void draw_grid(QPainter& painter, const Layout& layout) const;
    void draw_off_air(QPainter& painter, const Layout& layout);
    void draw_line(QPainter& painter, const Layout& layout, std::optional<double> (*figure)(const HistoryPoint&),
                   const QColor& colour);
    void draw_peak(QPainter& painter, const Layout& layout) const;
    void draw_pointer(QPainter& painter, const Layout& layout) const;
    void draw_labels(QPainter& painter, const std::vector<Label>& labels) const;

    HistoryRange shown_range = HistoryRange::day;
    std::vector<HistoryPoint> points;
    std::int64_t end_ms = 0;
    QTimeZone zone = local_zone();
    std::optional<OffAirNow> off_air;
    QString notice;
    // What the points say over the range shown, reckoned at each show.
    double top_figure = 1; // the figure drawn at the plot's top
    std::optional<std::size_t> peak;
    bool total_differs = false;
    bool any_in_range = false;
    std::vector<TimeSpan> off_air_times;
    std::vector<Caption> captions; // in the order of their importance
    std::optional<std::int64_t> cursor_ms;
    QAction* export_action = nullptr;
    QAction* report_action = nullptr;
    // Reused by each paint, so that the curve and bands allocate nothing once warm.
    QPolygonF line_buffer;
    QVector<QRectF> band_buffer;
};
