#pragma once

#include "history/chart_texts.h"
#include "history/history.h"

#include <QColor>
#include <QPolygonF>
#include <QRect>
#include <QString>
#include <QVector>
#include <QWidget>

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

class QAction;

// The current server's listeners over a range, drawn on a card: a sparkline
// when short, with the range marks, the readout and the axes as its height
// allows. A click on a range's mark, or the keys 1–4, choose the range;
// Page Up and Page Down step to the shorter or the longer one. Pointing at
// the chart, or Left and Right, show the time and figures there; Escape hides
// them. Its context menu and Ctrl+E ask for the export.
class HistoryChart : public QWidget
{
    Q_OBJECT

public:
    static constexpr std::array ranges{HistoryRange::hour, HistoryRange::day, HistoryRange::week, HistoryRange::month};

    explicit HistoryChart(QWidget* parent = nullptr);

    // The points of the range shown, oldest first, and the time the range ends (now), UTC ms.
    void show_points(std::vector<HistoryPoint> points, std::int64_t now_ms);
    HistoryRange range() const { return shown_range; }

    // Where the curve is drawn, and where a range's mark is (empty while there is no room for it).
    QRect plot_area() const;
    QRect mark_area(HistoryRange range) const;
    // The readout of the place pointed at, empty when none is.
    QString readout() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void range_chosen(HistoryRange range);
    void export_asked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    // Where each part goes at the widget's present size.
    struct Layout
    {
        QRect plot;
        QRect marks_row; // empty in a sparkline
        std::array<QRect, ranges.size()> marks{};
        bool axes = false;
        bool peak_label = false;
        int headroom = 0; // room above the peak for its label
    };

    Layout layout() const;
    QFont small_font() const;
    void choose_range(HistoryRange range);
    void point_at(std::optional<std::int64_t> time_ms);
    std::int64_t range_start() const;
    double x_of(const Layout& layout, std::int64_t time_ms) const;
    double y_of(const Layout& layout, double figure) const;

    void draw_marks(QPainter& painter, const Layout& layout) const;
    void draw_axes(QPainter& painter, const Layout& layout) const;
    void draw_off_air(QPainter& painter, const Layout& layout);
    void draw_line(QPainter& painter, const Layout& layout, std::optional<double> (*figure)(const HistoryPoint&),
                   const QColor& colour);
    void draw_peak(QPainter& painter, const Layout& layout) const;
    void draw_readout(QPainter& painter, const Layout& layout) const;

    HistoryRange shown_range = HistoryRange::day;
    std::vector<HistoryPoint> points;
    std::int64_t end_ms = 0;
    double top_figure = 1; // the figure drawn at the plot's top
    std::optional<std::size_t> peak;
    bool total_differs = false;
    bool any_in_range = false;
    std::optional<std::int64_t> cursor_ms;
    QAction* export_action = nullptr;
    // Reused by each paint, so that a paint allocates nothing once warm.
    QPolygonF line_buffer;
    QVector<QRectF> band_buffer;
};
