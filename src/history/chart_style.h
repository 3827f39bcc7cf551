#pragma once

#include <QColor>

// The chart's colours and spacing, shared by its layout and its painting.
namespace chart_style {

inline const QColor card_colour(0x1e, 0x1e, 0x1e);
inline const QColor line_colour(0x00, 0xad, 0xb5);
inline const QColor total_colour(0x4e, 0x8a, 0x8e);
// Solid and at least 3:1 against the card, so that time off air is seen at a glance.
inline const QColor off_air_colour(0xb8, 0x4a, 0x4a);
// The words that say the stream is off air: at least 4.5:1 against the card, as every text here.
inline const QColor warning_colour(0xff, 0x8a, 0x80);
inline const QColor peak_colour(0xff, 0xff, 0xff);
inline const QColor text_colour(0xcc, 0xcc, 0xcc);
inline const QColor dim_text_colour(0x88, 0x88, 0x88);
inline const QColor grid_colour(0x2d, 0x2d, 0x2d);
inline const QColor pointer_colour(0xcc, 0xcc, 0xcc, 110);
inline const QColor readout_box_colour(0x1e, 0x1e, 0x1e, 220);
inline const QColor focus_colour(0x00, 0x81, 0x8a);

constexpr int card_radius = 8;
constexpr int padding = 6;
constexpr int row_gap = 4;
constexpr int mark_padding = 5;
constexpr int mark_spacing = 4;
constexpr int caption_gap = 12; // between two captions in a row, and between a sparkline's words and its curve
constexpr int swatch_width = 10;
constexpr int swatch_gap = 3;
constexpr int min_plot_height = 24;
constexpr int min_plot_width = 80;     // a sparkline's curve beside its words, at least
constexpr int min_drawn_height = 4;    // a chart whose plot is lower than this is not drawn
constexpr int min_elided_width = 40;   // a text with less room than this is left out rather than cut to nothing
constexpr double words_share = 0.6;    // of a sparkline's width, at most, for its words
constexpr double readout_share = 0.6;  // of a sparkline's width, at most, for the readout over it
constexpr double label_room_px = 16.0; // between two time labels

} // namespace chart_style
