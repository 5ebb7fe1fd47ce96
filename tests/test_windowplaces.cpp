// SPDX-License-Identifier: GPL-3.0-or-later
// Where the windows stand on two screens side by side whose windows have
// frames: the high-score list at 561,4 of the screen that holds the main
// window, by its frame; message boxes in the middle of that screen.
#include "app/runzalvento.h"
#include "shell/messageboxes.h"
#include "testsupport.h"
#include "windowfixture.h"

#include <QCursor>
#include <QDir>
#include <QFile>
#include <QScreen>
#include <QTimer>
#include <QWindow>
#include <optional>

namespace {

using ::PrintTo;

// The left screen is the primary, 1280 x 1024; the right one, 800 x 600, stands
// at 1280,0 (testscreens_twoframed.cpp). A frame is 2 pixels on every side.
constexpr QMargins Frame(2, 2, 2, 2);
const QSize ListFrame = QSize(451, 443).grownBy(Frame);

// A box's frame stands in the middle of the named screen, within a pixel.
void expectInTheMiddleOf(const char *screen, const QWidget &box)
{
    EXPECT_EQ(box.screen()->name(), QString::fromLatin1(screen));
    const QRect frame = box.frameGeometry();
    const QPoint off = frame.center() - box.screen()->availableGeometry().center();
    EXPECT_LE(off.manhattanLength(), 1) << "the frame " << ::testing::PrintToString(frame) << " stands "
                                        << ::testing::PrintToString(off) << " off the middle of its screen";
}

struct PlaceCase {
    const char *name;
    // Where the main window's frame is moved before anything opens; it opens
    // centred on the primary screen.
    std::optional<QPoint> mainWindowAt;
    const char *screen; // the screen that then holds the main window
    QPoint listFrame;   // where the list's frame stands
};

class WindowPlaceTest : public MainWindowTest, public ::testing::WithParamInterface<PlaceCase> {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        // The main window opens centred on the primary screen, frame and all:
        // its 737 x 553 frame at (1280 - 737) / 2, (1024 - 553) / 2.
        ASSERT_EQ(window->frameGeometry(), QRect(QPoint(271, 235), QSize(733, 549).grownBy(Frame)));
        if (const std::optional<QPoint> at = GetParam().mainWindowAt) {
            window->move(*at);
            ASSERT_TRUE(QTest::qWaitFor([&] { return window->frameGeometry().topLeft() == *at; }, 1000));
        }
        ASSERT_EQ(window->screen()->name(), GetParam().screen);
    }
};

TEST_P(WindowPlaceTest, TheListsFrameStandsAtItsPlaceOnTheMainWindowsScreen)
{
    QRect frame;
    modals.then([&](QWidget *list) {
        frame = list->frameGeometry();
        ModalDriver::press(list, Qt::Key_Escape);
    });
    click(pushButton("Bbeste"));

    EXPECT_EQ(frame, QRect(GetParam().listFrame, ListFrame));
}

TEST_P(WindowPlaceTest, AMessageBoxsFrameStandsInTheMiddleOfTheMainWindowsScreen)
{
    modals.then([&](QWidget *box) {
        expectInTheMiddleOf(GetParam().screen, *box);
        ModalDriver::press(box, Qt::Key_Escape);
    });
    showMessageBox(QStringLiteral("Zahl eingeben"));
}

INSTANTIATE_TEST_SUITE_P(
    Screens, WindowPlaceTest,
    ::testing::Values(
        PlaceCase{"MainWindowOnThePrimaryScreen", std::nullopt, "left", QPoint(561, 4)},
        // 561,4 of the right screen would reach past its right edge: the list
        // stands as far right as its frame fits.
        PlaceCase{"MainWindowOnTheSecondScreen", QPoint(1300, 20), "right", QPoint(1280 + 800 - 455, 4)}),
    CaseName);

TEST(StartUp, ABoxBeforeTheMainWindowIsOnShowStandsInTheMiddleOfThePrimaryScreen)
{
    // A bad score in the first table is reported while the program starts,
    // before the main window is on show; the main window then opens on the
    // primary screen, and so does the box, wherever the pointer is. Qt puts a
    // box without a parent on the screen under the pointer, and there the box
    // stayed when it took itself, a dialog on show, for the main window.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    EnvironmentGuard environment;
#ifdef Q_OS_WIN
    // Windows' temporary directory is the first of TMP and TEMP that is set.
    environment.set("TMP", QFile::encodeName(QDir::toNativeSeparators(dir.path())).constData());
#else
    environment.set("TMPDIR", QFile::encodeName(dir.path()).constData());
#endif
    ScoreFile(dir.path()).write(QStringLiteral("Zalvento 1/20 Addition"), {QStringLiteral("zwölf\tx\ty")});
    const QPoint pointer = QCursor::pos();
    QCursor::setPos(QPoint(1600, 300)); // on the right screen

    ModalDriver modals;
    modals.then([&](QWidget *box) {
        expectInTheMiddleOf("left", *box);
        ModalDriver::press(box, Qt::Key_Escape);
    });
    runZalvento(*qApp, [](QWidget &mainWindow) { QTimer::singleShot(0, &mainWindow, &QWidget::close); });
    QCursor::setPos(pointer);

    ASSERT_EQ(modals.boxes.size(), 1u) << "no box at start-up";
    EXPECT_EQ(modals.boxes[0].text, QString::fromUtf8("'zwölf' ist kein gültiger Integerwert."));
}

} // namespace
