#include "desktop/window_place.h"

#include "event_loop_wait.h"
#include "manual_clock.h"

#include <QApplication>
#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>
#include <QWindow>
#include <QWindowStateChangeEvent>

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <ostream>
#include <string>

void PrintTo(const QRect& rect, std::ostream* out)
{
    *out << "(" << rect.x() << ", " << rect.y() << ", " << rect.width() << "x" << rect.height() << ")";
}

void PrintTo(const QPoint& point, std::ostream* out)
{
    *out << "(" << point.x() << ", " << point.y() << ")";
}

namespace {

// Two screens side by side on the offscreen platform: a tall one and, to its
// right, a short one. Windows get a frame of 2 px on every side.
const QRect tall_screen(0, 0, 1280, 1024);
const QRect short_screen(1280, 0, 1280, 600);
const QSize least(400, 480);

using namespace std::chrono_literals;

// A plain window whose content is a label of `lines` lines, a stand-in for the monitor's card.
class Window : public testing::Test
{
protected:
    void open(const QRect& asked, Desktop desktop = Desktop::window_manager)
    {
        auto* layout = new QVBoxLayout(&window);
        label->setWordWrap(true);
        layout->addWidget(label);
        place = new WindowPlace(window, asked, least, desktop, &clock);
        QObject::connect(place, &WindowPlace::content_cut, [this](bool cut) { content_cut = cut; });
        window.show();
        QApplication::processEvents();
    }
    void show_lines(int lines)
    {
        QStringList text;
        for (int line = 0; line < lines; ++line)
            text << QStringLiteral("línea %1").arg(line);
        label->setText(text.join('\n'));
        place->content_changed();
        QApplication::processEvents();
    }
    // Lets `time` pass on the window's clock, and the events it brings be handled.
    void pass(Time time)
    {
        clock.advance(time);
        QApplication::processEvents();
    }
    void end_framing() { pass(framing_time); }
    QRect normal_place() const { return {window.pos(), window.size()}; }

    ManualClock clock; // outlives the window and its place
    QWidget window;
    QLabel* label = new QLabel(QStringLiteral("una línea"), &window);
    WindowPlace* place = nullptr;
    bool content_cut = false;
};

// A shift of a few pixels within moments of the placement is the window
// system's answer to it (Wine's at 125 %); any later move is the user's, the
// smallest too, while the window system is still framing the window or after.
TEST_F(Window, OpensWhereAskedAndTakesEveryMoveOfTheUsers)
{
    open(QRect(300, 100, 450, 520));
    EXPECT_EQ(normal_place(), QRect(300, 100, 450, 520));
    EXPECT_EQ(window.minimumSize(), least);
    EXPECT_EQ(place->kept(), QRect(300, 100, 450, 520));
    window.move(window.pos() + QPoint(3, -3)); // the window system's answer to the placement
    EXPECT_EQ(place->kept(), QRect(300, 100, 450, 520));
    pass(users_reaction);
    window.move(window.pos() + QPoint(3, -3)); // as soon as a user can
    EXPECT_EQ(place->kept(), QRect(306, 94, 450, 520));
    end_framing();
    window.move(window.pos() + QPoint(1, 0));
    EXPECT_EQ(place->kept(), QRect(307, 94, 450, 520));
}

TEST_F(Window, ContentTallerThanTheWindowGrowsItAndIsCutAtTheScreen)
{
    open(QRect(300, 100, 450, 520));
    show_lines(40);
    EXPECT_GT(window.height(), 520);
    EXPECT_FALSE(content_cut);
    EXPECT_EQ(window.minimumHeight(), window.height()) << "the window cannot be made shorter than its content";
    EXPECT_EQ(place->kept(), QRect(300, 100, 450, window.height()));

    show_lines(400);
    EXPECT_TRUE(content_cut);
    EXPECT_EQ(window.frameGeometry().top(), tall_screen.top());
    EXPECT_EQ(window.frameGeometry().height(), tall_screen.height());
    EXPECT_EQ(place->kept().topLeft(), QPoint(300, 100)) << "the place asked is kept for a later fit";
}

// Until the window system has framed the window, a title bar is reckoned with:
// KWin takes a window that fills its screen when first mapped for a maximized
// one, and then refuses to fit it. Once framed, the window takes the screen.
TEST_F(Window, TallContentLeavesRoomForATitleBarUntilTheFrameIsKnown)
{
    auto* layout = new QVBoxLayout(&window);
    label->setWordWrap(true);
    label->setText(QStringLiteral("palabra ").repeated(4000));
    layout->addWidget(label);
    place = new WindowPlace(window, QRect(300, 100, 450, 520), least, Desktop::window_manager, &clock);
    EXPECT_LT(window.height(), tall_screen.height() - 48);
    window.show();
    QApplication::processEvents();
    EXPECT_EQ(window.frameGeometry(), QRect(300, 0, 454, tall_screen.height()));
}

// Without a window manager no frame ever comes: once the framing time is over,
// the window stands where it was asked, not a title bar's height higher.
TEST_F(Window, WithoutAFrameOpensWhereAsked)
{
    window.setWindowFlag(Qt::FramelessWindowHint);
    open(QRect(300, 330, 450, 650));
    ASSERT_EQ(window.frameGeometry(), window.geometry()) << "no frame";
    end_framing();
    QApplication::processEvents();
    EXPECT_EQ(normal_place(), QRect(300, 330, 450, 650));
    EXPECT_EQ(place->kept(), QRect(300, 330, 450, 650));
}

// Without a window manager no frame is to come, which the program knows on
// X11: the window opens where it was asked from the first moment, not a title
// bar's height higher until the framing time is over.
TEST_F(Window, WithoutAWindowManagerOpensWhereAskedAtOnce)
{
    window.setWindowFlag(Qt::FramelessWindowHint);
    open(QRect(300, 330, 450, 650), Desktop::bare);
    EXPECT_EQ(normal_place(), QRect(300, 330, 450, 650));
    end_framing();
    EXPECT_EQ(normal_place(), QRect(300, 330, 450, 650));
    EXPECT_EQ(place->kept(), QRect(300, 330, 450, 650));
}

// Where the desktop places windows (Wayland), its compositor may draw a title
// bar that Qt never sees (KWin's): a window with no frame that Qt knows of
// keeps the room for one when the framing time is over, at every fit, so that
// the title bar does not push the bottom of a long card's window, and the
// status line, off the screen.
TEST_F(Window, WhereTheDesktopPlacesWindowsRoomForATitleBarStaysWithoutAFrameSeen)
{
    window.setWindowFlag(Qt::FramelessWindowHint);
    open(QRect(300, 100, 450, 520), Desktop::places_windows);
    show_lines(400);
    const int room = tall_screen.height() - likely_frame.top();
    EXPECT_EQ(window.frameGeometry().height(), room);
    end_framing();
    EXPECT_EQ(window.frameGeometry().height(), room) << "once the framing time is over";
    show_lines(420);
    EXPECT_EQ(window.frameGeometry().height(), room) << "at a later fit";
    EXPECT_EQ(window.minimumHeight(), room);
    EXPECT_TRUE(content_cut);
}

// A window manager busy with a starting desktop may frame and show the window
// long after the program showed it: until it does, a title bar is reckoned
// with, the framing time over or not.
TEST_F(Window, NotYetShownByTheWindowSystemLeavesRoomForATitleBar)
{
    window.setWindowFlag(Qt::FramelessWindowHint);
    window.setAttribute(Qt::WA_DontShowOnScreen);
    open(QRect(300, 330, 450, 650));
    ASSERT_FALSE(window.windowHandle()->isExposed());
    end_framing();
    QApplication::processEvents();
    EXPECT_EQ(normal_place(), QRect(300, 310, 450, 650));
    EXPECT_EQ(place->kept(), QRect(300, 330, 450, 650));
}

// Where the desktop places windows (Wayland) the program does not move the
// window, which would make Qt take it for being on the screen moved to until
// the compositor says otherwise, and it fits the window to the screen that Qt
// says the window is on, not to the one of the stored place.
TEST_F(Window, WhereTheDesktopPlacesWindowsTheScreenItIsOnCounts)
{
    auto* layout = new QVBoxLayout(&window);
    label->setWordWrap(true);
    layout->addWidget(label);
    place = new WindowPlace(window, QRect(1500, 50, 450, 520), least, Desktop::places_windows, &clock);
    window.show();
    QApplication::processEvents();
    EXPECT_EQ(window.screen()->geometry(), tall_screen) << "not moved to the stored place's screen";
    show_lines(60);
    EXPECT_GT(window.minimumHeight(), short_screen.height()) << "the least size is the tall screen's";
    EXPECT_FALSE(content_cut);
    EXPECT_EQ(place->kept().topLeft(), QPoint(1500, 50)) << "the stored place stays for X11 and Windows";
}

// A window grown for a long card on a tall screen and dragged by the user onto
// a shorter one can be made to fit it at once; the drag is not undone.
TEST_F(Window, LeastSizeFollowsTheScreenTheUserDragsTheWindowTo)
{
    open(QRect(300, 100, 450, 520));
    show_lines(60);
    ASSERT_GT(window.minimumHeight(), short_screen.height());
    end_framing();

    window.move(1500, 0);
    QApplication::processEvents();
    ASSERT_EQ(window.screen()->geometry(), short_screen);
    EXPECT_EQ(window.pos(), QPoint(1500, 0));
    EXPECT_EQ(window.minimumHeight(), short_screen.height() - 4);
    EXPECT_TRUE(content_cut);
    window.resize(450, 596);
    EXPECT_EQ(window.height(), 596);
}

// While a maximized window is made normal again, its geometry is still the
// maximized one for a moment; a screen's change in the same pass of the event
// loop must not take that geometry for a move of the user's.
TEST_F(Window, ScreenChangeWhileTheWindowIsRestoredFitsOnceAndTakesNoMove)
{
    open(QRect(300, 100, 450, 520));
    end_framing();
    window.setWindowState(Qt::WindowMaximized);
    QApplication::processEvents();
    show_lines(40); // a fit the maximized window waits for

    emit QGuiApplication::primaryScreen()->availableGeometryChanged(
        QGuiApplication::primaryScreen()->availableGeometry());
    window.setWindowState(Qt::WindowNoState);
    QWindowStateChangeEvent restored(Qt::WindowMaximized);
    QCoreApplication::sendEvent(&window, &restored); // before the window system has restored the geometry
    QApplication::processEvents();
    EXPECT_EQ(normal_place().topLeft(), QPoint(300, 100));
    EXPECT_GT(window.height(), 520) << "fitted to the content once normal";
    EXPECT_EQ(place->kept(), normal_place());
}

// A window manager moves the window to keep it on a screen that shrinks, just
// before or after Qt reports the change: that move is not the user's, whose own
// earlier move is kept, so the window returns there when the screen grows back.
TEST_F(Window, ScreenChangeTakesTheWindowAsItStoodStillBefore)
{
    open(QRect(300, 100, 450, 520));
    end_framing();
    window.move(320, 110);
    pass(400ms);
    window.move(100, 50); // the window manager's
    emit QGuiApplication::primaryScreen()->geometryChanged(QGuiApplication::primaryScreen()->geometry());
    QApplication::processEvents();
    EXPECT_EQ(window.pos(), QPoint(320, 110));
    EXPECT_EQ(place->kept(), QRect(320, 110, 450, 520));
}

// Some window managers (xfwm4) give the window the whole screen before they
// report it maximized, now and then longer than the window takes to settle:
// that geometry is theirs, not a move of the user's, while the window system
// is still framing the window and after, and the user's own move just before
// the maximize is kept.
TEST_F(Window, WholeScreenBeforeTheMaximizeIsNoMoveOfTheUsers)
{
    for (const auto& [framed, state_after] : {std::pair(false, 0ms), std::pair(true, 0ms), std::pair(true, 400ms)}) {
        SCOPED_TRACE(framed ? "framed" : "while framing");
        SCOPED_TRACE(state_after.count());
        ManualClock clock;
        QWidget window;
        auto* place = new WindowPlace(window, QRect(300, 100, 450, 520), least, Desktop::window_manager, &clock);
        window.show();
        QApplication::processEvents();
        if (framed) {
            clock.advance(framing_time);
            window.move(340, 120);
            clock.advance(400ms); // the user's move stands still
        }
        const QRect shown(window.pos(), window.size());
        window.setGeometry(tall_screen - QMargins(2, 2, 2, 2)); // the frame covers the screen
        QApplication::processEvents();
        clock.advance(state_after);
        window.setWindowState(Qt::WindowMaximized);
        QApplication::processEvents();
        EXPECT_EQ(place->kept(), shown);
    }
}

// A hand-edited size far larger than any screen, on no screen: the window opens
// at the default place within the screen, and what is kept is a size that a
// settings file can hold.
TEST_F(Window, HugeSizeOnNoScreenOpensAtTheDefaultPlace)
{
    open(QRect(-100000, 5000, 2147483000, 520));
    EXPECT_EQ(window.frameGeometry().topLeft(), QPoint(0, 200));
    EXPECT_LE(window.frameGeometry().width(), 1280);
    const QRect kept = place->kept();
    EXPECT_EQ(kept.topLeft(), QPoint(200, 200));
    EXPECT_LT(qint64(kept.x()) + kept.width(), qint64(1) << 31);
}

} // namespace

int main(int argc, char* argv[])
{
    // The screens' file is named relative to the working folder, since the
    // platform's arguments are split at colons, a Windows drive's too; and
    // after the process, since ctest runs several at once.
    const std::string screens =
        "test_window_place_screens." + std::to_string(QCoreApplication::applicationPid()) + ".json";
    std::ofstream(screens) << R"({"screens": [
        {"name": "tall", "x": 0, "y": 0, "width": 1280, "height": 1024, "logicalDpi": 96},
        {"name": "short", "x": 1280, "y": 0, "width": 1280, "height": 600, "logicalDpi": 96}]})";
    qputenv("QT_QPA_PLATFORM", QByteArray("offscreen:configfile=") + screens.c_str());
    QApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    std::remove(screens.c_str());
    return result;
}
