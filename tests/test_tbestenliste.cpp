// SPDX-License-Identifier: GPL-3.0-or-later
#include "highscore/bestliste.h"
#include "highscore/shortdate.h"
#include "highscore/tbestenliste.h"
#include "modaldriver.h"
#include "scorefile/apperror.h"
#include "scorefile/scorefile.h"
#include "testsupport.h"

#include <QAccessible>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTimer>
#include <QTextBlock>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace {

using ::PrintTo;

const QString Table = QStringLiteral("Zalvento 1/20 Addition");

// A stored table of three entries (30, 20, 10) and 17 empty ranks.
QStringList storedLines()
{
    return {QStringLiteral(" 0030\t01.02.2020\tAnna"), QStringLiteral(" 0020\t02.02.2020\tBob"),
            QStringLiteral(" 0010\t03.02.2020\tCem")};
}

class HighScoreWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        TableName = Table;
        PlayerName = QStringLiteral("Dora");
        NewScore = 0;
        file.write(Table, storedLines());
        stored = bytes();
    }

    void TearDown() override
    {
        EXPECT_EQ(modals.unexpected, 0) << "a modal window that the test did not expect";
        EXPECT_TRUE(modals.done()) << "a modal window that the test expected did not come";
    }

    // Shows a fresh window modally, as the main window does; `whileShown`
    // runs once it is on screen and must end the showing.
    void show(std::function<void(TBestenliste &)> whileShown)
    {
        TBestenliste window(file);
        modals.then([&](QWidget *) {
            whileShown(window);
            // A showing that its keys failed to end is ended here, so that the
            // test fails at once rather than by the test run's timeout.
            if (!QTest::qWaitFor([&] { return !window.isVisible(); }, 500)) {
                ADD_FAILURE() << "the window is still open";
                window.reject();
            }
        });
        result = window.exec();
    }

    static QStringList shownLines(QWidget &window)
    {
        auto *list = child<QListWidget>(window, "LB1");
        QStringList lines;
        for (int i = 0; i < list->count(); ++i)
            lines << list->item(i)->text();
        return lines;
    }

    QByteArray bytes() const { return fileBytes(file.path()); }

    QStringList savedLines() const { return file.read(Table).lines; }

    ModalDriver modals;
    QTemporaryDir dir;
    ScoreFile file{dir.path()};
    QByteArray stored;
    int result = -1;
};

TEST_F(HighScoreWindowTest, IsLaidOutAsTheTableWithItsRankColumn)
{
    show([&](TBestenliste &window) {
        EXPECT_EQ(window.windowTitle(), "Bestenliste Zalvento");
        EXPECT_EQ(window.size(), QSize(451, 443));
        // 561,4 would reach past the right edge of the tests' 800 x 600
        // screen: the window stands as far right as it fits.
        EXPECT_EQ(window.pos(), QPoint(800 - 451, 4));
        EXPECT_EQ(child<QLabel>(window, "P4")->text(), Table);

        // The rank numbers stand beside the first 20 lines.
        auto *memo = child<QPlainTextEdit>(window, "Memo1");
        auto *list = child<QListWidget>(window, "LB1");
        ASSERT_EQ(memo->document()->blockCount(), 20);
        for (int i = 0; i < 20; ++i) {
            const QTextBlock block = memo->document()->findBlockByNumber(i);
            EXPECT_EQ(block.text(), QStringLiteral("%1").arg(i + 1, 2)) << i;
            const int memoTop = memo->viewport()->mapTo(&window, memo->cursorRect(QTextCursor(block)).topLeft()).y();
            const QRect row = list->visualItemRect(list->item(i));
            const int listTop = list->viewport()->mapTo(&window, row.topLeft()).y();
            EXPECT_NEAR(memoTop, listTop, 1) << "rank " << i + 1;
            EXPECT_EQ(row.height(), 16) << "rank " << i + 1;
        }
        ModalDriver::press(&window, Qt::Key_Escape);
    });
}

TEST_F(HighScoreWindowTest, AfterAGameTheNewEntryIsSelectedAndTheNameFieldShowsThePlayer)
{
    NewScore = 20; // equal to the second rank: goes above it
    QStringList lines;
    int selected = -1;
    QString name;
    show([&](TBestenliste &window) {
        lines = shownLines(window);
        selected = child<QListWidget>(window, "LB1")->currentRow();
        name = child<QLineEdit>(window, "Edit1")->text();
        ModalDriver::press(&window, Qt::Key_Return);
    });

    ASSERT_EQ(lines.size(), 21);
    EXPECT_EQ(selected, 1);
    EXPECT_EQ(name, "Dora");
    EXPECT_EQ(lines[1], " 0020\t" + todayText() + "\tDora");
    EXPECT_EQ(lines[2], storedLines()[1]);
    EXPECT_EQ(savedLines().mid(0, 4), (QStringList{storedLines()[0], lines[1], storedLines()[1], storedLines()[2]}));
    EXPECT_EQ(NewScore, 0);
}

struct SaveKeyCase {
    const char *focus;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers = Qt::NoModifier; // the keypad's Enter comes with Qt::KeypadModifier
};

void PrintTo(const SaveKeyCase &c, std::ostream *os)
{
    *os << c.focus << " key " << std::hex << c.key << " modifiers " << c.modifiers.toInt();
}

class SaveKeyTest : public HighScoreWindowTest, public ::testing::WithParamInterface<SaveKeyCase> {};

// Enter and Esc save and close wherever the focus is, also in the name field
// and on a button, which they do not press.
TEST_P(SaveKeyTest, SavesAndClosesWhereverTheFocusIs)
{
    NewScore = 40;
    show([&](TBestenliste &window) {
        QWidget *focus = child<QWidget>(window, GetParam().focus);
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        focus->setFocus();
        // The key goes where a keyboard's key goes: to the control with the focus.
        QTest::keyClick(focus, GetParam().key, GetParam().modifiers);
    });

    EXPECT_EQ(result, QDialog::Accepted);
    EXPECT_TRUE(savedLines()[0].startsWith(" 0040\t"));
    EXPECT_EQ(savedLines()[1], storedLines()[0]); // Löschen was not pressed
    EXPECT_EQ(NewScore, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, SaveKeyTest,
    ::testing::Values(SaveKeyCase{"Edit1", Qt::Key_Return}, SaveKeyCase{"Edit1", Qt::Key_Escape},
                      SaveKeyCase{"Button1", Qt::Key_Return}, SaveKeyCase{"Button3", Qt::Key_Escape},
                      SaveKeyCase{"LB1", Qt::Key_Enter}, SaveKeyCase{"Memo1", Qt::Key_Escape},
                      // Before, Enter in the rank column typed a line break there.
                      SaveKeyCase{"Memo1", Qt::Key_Return},
                      // The keypad's Enter carries a modifier of its own, which
                      // the rank column must not take for a held Shift or Ctrl.
                      SaveKeyCase{"Memo1", Qt::Key_Enter, Qt::KeypadModifier},
                      SaveKeyCase{"P1", Qt::Key_Return}));

TEST_F(HighScoreWindowTest, SchliessenSavesAndCloses)
{
    NewScore = 40;
    show([&](TBestenliste &window) { QTest::mouseClick(child<QPushButton>(window, "Button2"), Qt::LeftButton); });

    EXPECT_TRUE(savedLines()[0].startsWith(" 0040\t"));
    EXPECT_EQ(NewScore, 0);
}

TEST_F(HighScoreWindowTest, EnterAndEscWithAModifierNeitherSaveNorClose)
{
    NewScore = 40;
    show([&](TBestenliste &window) {
        for (auto modifier : {Qt::ShiftModifier, Qt::ControlModifier, Qt::AltModifier})
            for (auto key : {Qt::Key_Return, Qt::Key_Escape}) {
                ModalDriver::press(&window, key, modifier);
                EXPECT_TRUE(window.isVisible()) << std::hex << key << " " << modifier;
            }
        window.close(); // the caption bar's close button
    });

    EXPECT_EQ(result, QDialog::Rejected);
    EXPECT_EQ(bytes(), stored);
}

TEST_F(HighScoreWindowTest, TheCloseButtonDiscardsTheTableAndLeavesNewScore)
{
    NewScore = 40;
    show([&](TBestenliste &window) { window.close(); });

    EXPECT_EQ(bytes(), stored);
    EXPECT_EQ(NewScore, 40);
}

TEST_F(HighScoreWindowTest, SpaceStillPressesAFocusedButton)
{
    NewScore = 40;
    show([&](TBestenliste &window) {
        auto *adopt = child<QPushButton>(window, "Button3");
        child<QLineEdit>(window, "Edit1")->setText(QStringLiteral("Emil"));
        adopt->setFocus();
        ModalDriver::press(adopt, Qt::Key_Space);
        EXPECT_TRUE(window.isVisible());
        EXPECT_EQ(shownLines(window)[0], " 0040\t" + todayText() + "\tEmil");
        ModalDriver::press(&window, Qt::Key_Return);
    });

    EXPECT_EQ(savedLines()[0], " 0040\t" + todayText() + "\tEmil");
}

TEST_F(HighScoreWindowTest, TabAndShiftTabGoThroughEveryControlInTheTabOrder)
{
    // Before, Tab in the rank column typed a TAB there and the focus stayed.
    const QStringList order{"Button1", "Button2", "Button3", "Memo1", "LB1", "Edit1", "CB1", "Button1"};
    QStringList forward;
    QStringList backward;
    show([&](TBestenliste &window) {
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        child<QWidget>(window, "Button1")->setFocus();
        forward << QApplication::focusWidget()->objectName();
        for (int i = 1; i < order.size(); ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            forward << QApplication::focusWidget()->objectName();
        }
        backward << QApplication::focusWidget()->objectName();
        for (int i = 1; i < order.size(); ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
            backward << QApplication::focusWidget()->objectName();
        }
        EXPECT_FALSE(child<QPlainTextEdit>(window, "Memo1")->toPlainText().contains(u'\t'));
        window.close();
    });

    EXPECT_EQ(forward, order);
    QStringList reversed(order.rbegin(), order.rend());
    EXPECT_EQ(backward, reversed);
}

TEST_F(HighScoreWindowTest, AdoptNameLeavesNoLineSelected)
{
    // Before, taking out the renamed line handed Qt's selection on to the
    // next line, another player's entry, which then stayed highlighted.
    NewScore = 25;
    int selectedBefore = -1;
    qsizetype selectedAfter = -1;
    show([&](TBestenliste &window) {
        auto *list = child<QListWidget>(window, "LB1");
        selectedBefore = list->currentRow();
        QTest::mouseClick(child<QPushButton>(window, "Button3"), Qt::LeftButton);
        selectedAfter = list->selectedItems().size();
        window.close();
    });

    EXPECT_EQ(selectedBefore, 1);
    EXPECT_EQ(selectedAfter, 0);
}

TEST_F(HighScoreWindowTest, AScreenReaderHearsTheHeadingsTableName)
{
    // Before, the heading carried the fixed name "Bestenliste", which hid the table's name.
    TBestenliste window(file);
    QAccessibleInterface *heading = QAccessible::queryAccessibleInterface(child<QLabel>(window, "P4"));
    ASSERT_NE(heading, nullptr);
    EXPECT_EQ(heading->text(QAccessible::Name), Table);
}

TEST_F(HighScoreWindowTest, PanelsAreContainersAndTheFocusedBarDescribesTheNewEntry)
{
    // Before, the panels reported a window's border, which AT-SPI makes a
    // top-level "frame"; the name field was not labelled by "Spielername",
    // and the showing began with the focus on a bar that said nothing of the
    // entry just made.
    NewScore = 20;
    QStringList reports;
    QString described;
    show([&](TBestenliste &window) {
        reports = accessibleReports(window, {"TBestenliste", "P1", "P2", "P3", "P5", "Edit1"});
        described = child<QWidget>(window, "P1")->accessibleDescription();
        ModalDriver::press(&window, Qt::Key_Return);
    });

    EXPECT_EQ(reports, (QStringList{"TBestenliste: Dialog", "P1: Grouping", "P2: Grouping", "P3: Grouping",
                                    "P5: Grouping", "Edit1: EditableText labelled by L1"}));
    EXPECT_EQ(described, "Neuer Eintrag auf Rang 2: 0020, " + todayText() + ", Dora");
}

TEST_F(HighScoreWindowTest, NothingInTheWindowIsANotification)
{
    // A screen reader speaks a notification as an alert the moment it shows;
    // the list's new entry is heard through the focused bar instead.
    NewScore = 20;
    QStringList notifications{"<not looked at>"};
    show([&](TBestenliste &window) {
        notifications = objectsWithAccessibleRole(window, QAccessible::Notification);
        window.close();
    });

    EXPECT_EQ(notifications, QStringList{});
}

TEST_F(HighScoreWindowTest, AdoptNameRenamesOnlyThisShowingsEntry)
{
    NewScore = 15;
    show([&](TBestenliste &window) {
        auto *name = child<QLineEdit>(window, "Edit1");
        name->selectAll();
        QTest::keyClicks(name, "Fritz");
        QTest::mouseClick(child<QPushButton>(window, "Button3"), Qt::LeftButton);
        EXPECT_EQ(shownLines(window), (QStringList{storedLines()[0], storedLines()[1], " 0015\t" + todayText() + "\tFritz",
                                              storedLines()[2]} + shownLines(window).mid(4)));
        ModalDriver::press(&window, Qt::Key_Escape);
    });

    EXPECT_EQ(PlayerName, "Fritz");
    EXPECT_EQ(savedLines()[2], " 0015\t" + todayText() + "\tFritz");
}

TEST_F(HighScoreWindowTest, ViewingWithoutANewScoreSelectsNothingAndAdoptNameOnlySetsThePlayer)
{
    show([&](TBestenliste &window) {
        EXPECT_TRUE(child<QListWidget>(window, "LB1")->selectedItems().isEmpty());
        child<QLineEdit>(window, "Edit1")->setText(QStringLiteral("Gina"));
        QTest::mouseClick(child<QPushButton>(window, "Button3"), Qt::LeftButton);
        EXPECT_EQ(shownLines(window).mid(0, 3), storedLines());
        window.close();
    });

    EXPECT_EQ(PlayerName, "Gina");
}

struct ClearCase {
    bool bestOnly;
    Qt::Key answer;
    int linesLeft;
};

void PrintTo(const ClearCase &c, std::ostream *os)
{
    *os << (c.bestOnly ? "Bestwert" : "all") << (c.answer == Qt::Key_Escape ? ", Esc" : ", Enter");
}

class ClearTest : public HighScoreWindowTest, public ::testing::WithParamInterface<ClearCase> {};

TEST_P(ClearTest, AsksFirstAndClearsOnlyOnJa)
{
    const ClearCase &c = GetParam();
    int linesAfter = -1;
    show([&](TBestenliste &window) {
        child<QCheckBox>(window, "CB1")->setChecked(c.bestOnly);
        modals.thenPress(c.answer);
        QTest::mouseClick(child<QPushButton>(window, "Button1"), Qt::LeftButton);
        linesAfter = shownLines(window).size();
        EXPECT_TRUE(window.isVisible());
        ModalDriver::press(&window, Qt::Key_Return);
    });

    ASSERT_EQ(modals.boxes.size(), 1u);
    const auto &box = modals.boxes[0];
    EXPECT_EQ(box.text, QString::fromUtf8("Wirklich löschen?"));
    EXPECT_EQ(box.title, "Zalvento");
    EXPECT_EQ(box.icon, QMessageBox::NoIcon);
    EXPECT_EQ(box.buttons, (QStringList{"Ja", "Nein"}));
    EXPECT_EQ(box.defaultButton, "Ja");
    EXPECT_EQ(linesAfter, c.linesLeft);
    const QStringList saved = savedLines();
    EXPECT_EQ(saved[0], c.linesLeft > 0 ? storedLines()[0] : " 0000\t");
    EXPECT_EQ(saved[1], c.linesLeft > 1 ? storedLines()[1] : " 0000\t");
}

INSTANTIATE_TEST_SUITE_P(Answers, ClearTest,
                         ::testing::Values(ClearCase{true, Qt::Key_Return, 1}, ClearCase{false, Qt::Key_Return, 0},
                                           ClearCase{true, Qt::Key_Escape, 20}, ClearCase{false, Qt::Key_Escape, 20}));

TEST_F(HighScoreWindowTest, AWriteFailureIsShownOverTheOpenWindowWhichStaysOpenForAnotherTry)
{
    // Before, the window closed once the message was dismissed, and the
    // player's entry was gone with it.
    // The score file's directory is a regular file, so nothing can be written.
    const QString blocker = dir.filePath("not-a-directory");
    QFile(blocker).open(QIODevice::WriteOnly);
    ScoreFile blocked(blocker);
    NewScore = 40;
    bool openDuringError = false;
    bool openAfterError = false;
    TBestenliste window(blocked);
    modals.then([&](QWidget *) {
        modals.then([&](QWidget *box) {
            openDuringError = window.isVisible();
            // Once the message is gone the directory is back, and the player
            // closes the list again.
            QTimer::singleShot(0, &window, [&] {
                openAfterError = window.isVisible();
                QFile::remove(blocker);
                QDir().mkdir(blocker);
                ModalDriver::press(&window, Qt::Key_Return);
            });
            ModalDriver::press(box, Qt::Key_Return);
        });
        ModalDriver::press(&window, Qt::Key_Return);
    });
    window.exec();

    ASSERT_EQ(modals.boxes.size(), 1u);
    EXPECT_EQ(modals.boxes[0].text, "In " + blocked.path() + " kann nicht geschrieben werden.");
    EXPECT_EQ(modals.boxes[0].icon, QMessageBox::Critical);
    EXPECT_TRUE(openDuringError);
    EXPECT_TRUE(openAfterError);
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(NewScore, 0);
    EXPECT_EQ(blocked.read(Table).scores[0], 40) << "the entry was not saved at the second try";
}

TEST_F(HighScoreWindowTest, ABadStoredScoreIsReportedWhenTheWindowIsMadeAndTheOtherRanksShow)
{
    file.write(Table, {storedLines()[0], QStringLiteral("zwölf\tx\ty"), storedLines()[2]});
    modals.thenPress();

    TBestenliste window(file);

    ASSERT_EQ(modals.boxes.size(), 1u);
    EXPECT_EQ(modals.boxes[0].text, QString::fromUtf8("'zwölf' ist kein gültiger Integerwert."));
    EXPECT_EQ(shownLines(window)[0], storedLines()[0]);
    EXPECT_EQ(shownLines(window)[2], storedLines()[2]);
}

TEST_F(HighScoreWindowTest, ARightClickOutsideTheTextFieldsOpensTheMenu)
{
    QStringList items;
    show([&](TBestenliste &window) {
        auto *menu = child<QMenu>(window, "PM1");
        QObject::connect(menu, &QMenu::aboutToShow, [&] {
            for (QAction *action : menu->actions())
                items << action->text() + " " + action->shortcut().toString();
            QMetaObject::invokeMethod(menu, &QMenu::close, Qt::QueuedConnection);
        });
        auto *list = child<QListWidget>(window, "LB1");
        QContextMenuEvent click(QContextMenuEvent::Mouse, QPoint(5, 5), list->viewport()->mapToGlobal(QPoint(5, 5)));
        QApplication::sendEvent(list->viewport(), &click);
        window.close();
    });

    EXPECT_EQ(items, (QStringList{QString::fromUtf8("Schließen Return"), "ende Esc"}));
}

TEST_F(HighScoreWindowTest, ARightClickOnALineOpensTheMenuAndChangesNothingElse)
{
    // Before, the list took the right click as a click on the line: the line
    // under the pointer was selected and the highlight left the new entry
    // before the menu opened.
    NewScore = 20;
    bool opened = false;
    QList<int> selectedRows;
    int currentRow = -1;
    QWidget *focusBefore = nullptr;
    QWidget *focusAfter = nullptr;
    show([&](TBestenliste &window) {
        auto *menu = child<QMenu>(window, "PM1");
        QObject::connect(menu, &QMenu::aboutToShow, [&] {
            opened = true;
            QMetaObject::invokeMethod(menu, &QMenu::close, Qt::QueuedConnection);
        });
        auto *list = child<QListWidget>(window, "LB1");
        focusBefore = window.focusWidget();
        // A right click on the fourth line, through the window as the window
        // system delivers it: press, the menu's request, release.
        const QRect line = list->visualItemRect(list->item(3));
        QTest::mouseClick(window.windowHandle(), Qt::RightButton, {},
                          list->viewport()->mapTo(&window, line.center()));
        EXPECT_TRUE(QTest::qWaitFor([&] { return opened && !menu->isVisible(); }, 1000))
            << "the menu did not open and close";
        for (const QListWidgetItem *item : list->selectedItems())
            selectedRows << list->row(item);
        currentRow = list->currentRow();
        focusAfter = window.focusWidget();
        window.close();
    });

    EXPECT_EQ(selectedRows, QList<int>{1});
    EXPECT_EQ(currentRow, 1);
    EXPECT_EQ(focusAfter, focusBefore) << "the right click moved the focus";
}

// The texts of a menu's items, as a player reads them.
QStringList itemTexts(const QMenu &menu)
{
    QStringList texts;
    for (const QAction *action : menu.actions())
        texts << action->text();
    return texts;
}

struct TextFieldCase {
    const char *name;
    // The menu that the field would open by itself.
    std::function<QMenu *(QWidget *field)> ownMenu;
};

class TextFieldMenuTest : public HighScoreWindowTest, public ::testing::WithParamInterface<TextFieldCase> {};

TEST_P(TextFieldMenuTest, ARightClickOnTheFieldOpensItsOwnMenu)
{
    // The window's menu answers right clicks outside the two text fields only:
    // each field keeps its own menu, to copy and paste its text.
    QStringList opened{"<no menu>"};
    QStringList fieldsOwn;
    show([&](TBestenliste &window) {
        auto *field = child<QWidget>(window, GetParam().name);
        fieldsOwn = itemTexts(*std::unique_ptr<QMenu>(GetParam().ownMenu(field)));
        // Through the window, as the window system delivers the click.
        QTest::mouseClick(window.windowHandle(), Qt::RightButton, {}, field->mapTo(&window, field->rect().center()));
        if (QTest::qWaitFor([] { return QApplication::activePopupWidget() != nullptr; }, 1000)) {
            auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
            opened = menu ? itemTexts(*menu) : QStringList{"<not a menu>"};
            QApplication::activePopupWidget()->close();
        }
        window.close();
    });

    EXPECT_EQ(opened, fieldsOwn);
    for (const auto key : {QKeySequence::Copy, QKeySequence::Paste}) {
        const QString shortcut = QLatin1Char('\t') + QKeySequence(key).toString(QKeySequence::NativeText);
        EXPECT_EQ(fieldsOwn.filter(shortcut).size(), 1) << "no item " << shortcut.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Fields, TextFieldMenuTest,
    ::testing::Values(TextFieldCase{"Edit1",
                                    [](QWidget *field) {
                                        return static_cast<QLineEdit *>(field)->createStandardContextMenu();
                                    }},
                      TextFieldCase{"Memo1",
                                    [](QWidget *field) {
                                        return static_cast<QPlainTextEdit *>(field)->createStandardContextMenu();
                                    }}),
    CaseName);

// The window that start-up makes is never shown, so it makes its controls only
// when it is shown; until then it keeps what it loaded. Shown after all, it
// looks and works like a window made at once.
TEST_F(HighScoreWindowTest, AWindowThatMakesItsControlsWhenShownShowsWhatItLoadedWhenMade)
{
    NewScore = 20;
    TBestenliste window(file, nullptr, TBestenliste::FormBuilding::WhenShown);
    EXPECT_EQ(window.findChild<QListWidget *>(), nullptr); // nothing made yet
    file.write(Table, {}); // a later change of the file is not what it shows
    QStringList lines;
    int selected = -1;
    modals.then([&](QWidget *modal) {
        EXPECT_EQ(modal, &window);
        EXPECT_EQ(window.windowTitle(), "Bestenliste Zalvento");
        EXPECT_EQ(window.size(), QSize(451, 443));
        // 561,4 would reach past the right edge of the tests' 800 x 600
        // screen: the window stands as far right as it fits.
        EXPECT_EQ(window.pos(), QPoint(800 - 451, 4));
        EXPECT_EQ(child<QLabel>(window, "P4")->text(), Table);
        EXPECT_EQ(child<QLineEdit>(window, "Edit1")->text(), "Dora");
        lines = shownLines(window);
        selected = child<QListWidget>(window, "LB1")->currentRow();
        ModalDriver::press(&window, Qt::Key_Escape);
    });
    EXPECT_EQ(window.exec(), QDialog::Accepted);

    ASSERT_EQ(lines.size(), 21);
    EXPECT_EQ(lines[0], storedLines()[0]);
    EXPECT_EQ(lines[1], " 0020\t" + todayText() + "\tDora");
    EXPECT_EQ(lines[2], storedLines()[1]);
    EXPECT_EQ(selected, 1);
    // The save puts this window's entry into the table as the file holds it
    // now, which was emptied meanwhile.
    EXPECT_EQ(savedLines()[0], lines[1]);
}

TEST_F(HighScoreWindowTest, AWindowThatMakesItsControlsWhenShownReportsABadStoredScoreWhenMade)
{
    file.write(Table, {storedLines()[0], QStringLiteral("zwölf\tx\ty"), storedLines()[2]});
    modals.thenPress();

    TBestenliste window(file, nullptr, TBestenliste::FormBuilding::WhenShown);

    ASSERT_EQ(modals.boxes.size(), 1u);
    EXPECT_EQ(modals.boxes[0].text, QString::fromUtf8("'zwölf' ist kein gültiger Integerwert."));
    window.show();
    ASSERT_EQ(shownLines(window).size(), 20);
    EXPECT_EQ(shownLines(window)[0], storedLines()[0]);
    EXPECT_TRUE(shownLines(window)[1].contains(QString::fromUtf8("zwölf"))); // kept as it was stored
    EXPECT_EQ(shownLines(window)[2], storedLines()[2]);
}

} // namespace
