#pragma once

class QByteArray;
class QVersionNumber;
class QWidget;

// On Wayland, names the colour scheme at the absolute path `scheme` to KWin,
// which draws the window's title bar in it (its decoration palette protocol),
// for the window's surface and for every surface Qt gives it later (when it is
// shown again, or reconnects to a restarted compositor). Does nothing on other
// platforms, before the window's native window exists, where the compositor
// lacks the protocol, or on a Qt whose private native interface is not known
// to match the one this was built with.
void ask_kwin_for_palette(QWidget& window, const QByteArray& scheme);

// True when Qt's private platform native interface of the Qt `running` has the
// layout of the one of the Qt `built` with: the same minor version, or two
// whose interfaces were compared and found the same (Qt 6.4, Debian 12's, and
// Qt 6.8, Debian 13's, where the Debian 12 package also installs).
bool native_interface_matches(const QVersionNumber& built, const QVersionNumber& running);
