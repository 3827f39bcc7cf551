#pragma once

class QByteArray;
class QWidget;

// On Wayland, names the colour scheme at the absolute path `scheme` to KWin,
// which draws the window's title bar in it (its decoration palette protocol).
// Does nothing on other platforms, before the window's surface exists, or
// where the compositor lacks the protocol.
void ask_kwin_for_palette(QWidget& window, const QByteArray& scheme);
