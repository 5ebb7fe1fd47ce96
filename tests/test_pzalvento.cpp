// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/runzalvento.h"
#include "highscore/tbestenliste.h"
#include "scorefile/apperror.h"
#include "shell/messageboxes.h"
#include "testsupport.h"
#include "windowfixture.h"

#include <QAccessible>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScreen>
#include <QSignalSpy>
#include <QTranslator>

namespace {

using ::PrintTo;

const QString DigitsOnly = Drill::DigitsOnly;

TEST_F(MainWindowTest, OpensWithTheDesignSettingsAndTheAnswerFieldFocused)
{
    EXPECT_EQ(window->windowTitle(), "Zalvento");
    EXPECT_EQ(window->size(), QSize(733, 549));
    EXPECT_EQ(window->minimumSize(), window->maximumSize());
    EXPECT_EQ(TableName, "Zalvento 1/20 Addition");
    EXPECT_TRUE(child<QRadioButton>("RG1Item0")->isChecked());
    EXPECT_EQ(edit("Edit1")->text(), "1");
    EXPECT_EQ(edit("Edit2")->text(), "20");
    EXPECT_EQ(QApplication::focusWidget(), edit("AEdit"));
}

TEST_F(MainWindowTest, TabGoesThroughTheControlsInTheirOrder)
{
    const QStringList expected{"AEdit", "d1", "RG1Item0", "NochZeit", "RiEdit", "FaEdit", "CheckBox1",
                               "Edit4", "Babbruch", "Bbeste", "Edit1", "Edit2", "AEdit"};
    edit("AEdit")->setFocus();
    QStringList seen{QApplication::focusWidget()->objectName()};
    for (int i = 1; i < expected.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        seen << QApplication::focusWidget()->objectName();
    }
    EXPECT_EQ(seen, expected);
}

// What a screen reader hears as a control's name.
QString accessibleName(QWidget *widget)
{
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(widget);
    return accessible ? accessible->text(QAccessible::Name) : QString();
}

TEST_F(MainWindowTest, EveryFieldAPlayerReadsOrTypesIntoHasAnAccessibleName)
{
    for (const char *name : {"Edit3", "AEdit", "NochZeit", "RiEdit", "FaEdit", "Edit1", "Edit2", "Edit4"})
        EXPECT_FALSE(edit(name)->accessibleName().isEmpty()) << name;
    EXPECT_FALSE(accessibleName(child<QLabel>("L3")).isEmpty());
}

TEST_F(MainWindowTest, AScreenReaderHearsTheTimeLabelsCurrentText)
{
    // Before, the label carried the fixed name "Zeit", so the stopwatch was never heard.
    auto *label = child<QLabel>("L3");
    EXPECT_EQ(accessibleName(label), "verbleibende Zeit");
    click(child<QCheckBox>("CheckBox1"));
    click(pushButton("d1"));
    clock.current += std::chrono::seconds(65);
    tick();

    EXPECT_EQ(accessibleName(label), "Rechenzeit    01:05");
    click(pushButton("Babbruch"));
    modals.thenPress();
    tick();
}

TEST_F(MainWindowTest, EachControlReportsAContainerOrControlRoleAndTheLabelBesideIt)
{
    // Before, the panels reported a window's border, which AT-SPI makes a
    // top-level "frame": a screen reader took them for inactive windows and
    // said nothing of the controls on them. The window was a "filler", and
    // no field was labelled by the text beside it.
    const QStringList expected{
        "Tzalvento: Window",
        "Panel2: Grouping",
        "Panel1: Grouping",
        "RG1: Grouping",
        "d1: Button",
        "CheckBox1: CheckBox",
        "Edit1: EditableText labelled by S5",
        "Edit2: EditableText labelled by S4",
        "NochZeit: EditableText labelled by L3",
        "RiEdit: EditableText labelled by S8",
        "FaEdit: EditableText labelled by S7",
        "Edit4: EditableText labelled by L5",
        "problemNotice: Notification",
    };
    QStringList names;
    for (const QString &line : expected)
        names << line.section(QLatin1Char(':'), 0, 0);
    EXPECT_EQ(accessibleReports(*window, names), expected);
}

// Records the name the notice has each time it is shown: a screen reader
// speaks a notification when it appears.
class AnnouncementRecorder : public QObject {
public:
    std::vector<QString> announced;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show)
            announced.push_back(static_cast<QWidget *>(watched)->accessibleName());
        return false;
    }
};

TEST_F(MainWindowTest, EachNewProblemIsAnnouncedByTheNoticeAndDescribesTheAnswerField)
{
    // Before, a new problem only changed the problem field, which a screen
    // reader does not present while the focus is in the answer field.
    setBounds(3, 3); // every problem is 3 + 3: a repeated problem is announced again
    auto *notice = child<QWidget>("problemNotice");
    AnnouncementRecorder recorder;
    notice->installEventFilter(&recorder);
    click(pushButton("d1"));
    answer("6");
    modals.thenPress();
    answer("7");
    modals.thenPress();
    answer("7"); // 1 right, 2 wrong: no list at the end
    EXPECT_EQ(edit("AEdit")->accessibleDescription(), "3 + 3");
    click(pushButton("Babbruch"));
    modals.thenPress();
    tick();

    EXPECT_EQ(recorder.announced, std::vector<QString>(4, "3 + 3"));
    EXPECT_FALSE(notice->isVisible());
    EXPECT_EQ(edit("AEdit")->accessibleDescription(), "");
}

TEST_F(MainWindowTest, OnlyTheProblemNoticeIsANotification)
{
    // A screen reader speaks a notification as an alert the moment it shows,
    // wherever the focus is; only the new problem is meant to interrupt the
    // player so.
    EXPECT_EQ(objectsWithAccessibleRole(*window, QAccessible::Notification), QStringList{"problemNotice"});
}

TEST(TimerTicks, TicksEverySecondPreciselySoThatNoTickComesEarly)
{
    // Before, Qt's default coarse timer could fire up to 5 % early.
    const TimerTicks ticks;
    EXPECT_EQ(ticks.timer().timerType(), Qt::PreciseTimer);
    EXPECT_EQ(ticks.timer().interval(), 1000);
}

struct OperationCase {
    int index;
    const char *caption;
    const char *problem;
    const char *right;
    const char *wrongMessage;
};

void PrintTo(const OperationCase &c, std::ostream *os) { *os << c.caption; }

class WholeGameTest : public MainWindowTest, public ::testing::WithParamInterface<OperationCase> {};

// Equal bounds make every problem known: a whole game through keys and clicks.
TEST_P(WholeGameTest, IsPlayedThroughTheWindow)
{
    const OperationCase &c = GetParam();
    random.operation = 2;
    PlayerName.clear();
    setBounds(3, 3);
    chooseOperation(c.index);
    click(pushButton("d1"));

    EXPECT_EQ(edit("Edit3")->text(), QString::fromUtf8(c.problem));
    EXPECT_EQ(TableName, QStringLiteral("Zalvento 3/3 ") + QString::fromUtf8(c.caption));
    EXPECT_FALSE(pushButton("d1")->isEnabled());

    answer(c.right);                                 // right
    answer(c.right);                                 // right
    modals.thenPress();
    answer("77");                                    // wrong
    modals.thenPress();
    QTest::keyClick(edit("AEdit"), Qt::Key_Return);  // empty
    modals.thenPress();
    QTest::keyClicks(edit("AEdit"), "a");            // refused

    EXPECT_EQ(boxTexts(), (QStringList{QString::fromUtf8(c.wrongMessage), "Zahl eingeben", DigitsOnly}));
    EXPECT_EQ(edit("RiEdit")->text(), "2");
    EXPECT_EQ(edit("FaEdit")->text(), "2");
    EXPECT_EQ(edit("AEdit")->text(), "");

    answer(c.right); // 3 right, 2 wrong: a score of 1
    click(pushButton("Babbruch"));
    modals.thenPress(); // the results
    QStringList listLines;
    modals.then([&](QWidget *list) {
        auto *lb1 = list->findChild<QListWidget *>("LB1");
        for (int i = 0; i < lb1->count(); ++i)
            listLines << lb1->item(i)->text();
        EXPECT_EQ(lb1->currentRow(), 0);
        ModalDriver::press(list, Qt::Key_Return); // Schließen
    });
    tick();

    EXPECT_EQ(boxTexts().last(), "3 richtige Antworten und 2 falsche Antworten");
    ASSERT_EQ(listLines.size(), 21);
    EXPECT_TRUE(listLines[0].startsWith(" 0001\t")) << listLines[0].toStdString();
    EXPECT_TRUE(scoreFileBytes().contains("[Zalvento 3/3 " + QByteArray(c.caption) + "]\r\n1= 0001\t"));
    EXPECT_TRUE(pushButton("d1")->isEnabled());
    EXPECT_TRUE(child<QRadioButton>(QStringLiteral("RG1Item%1").arg(c.index))->isChecked());
    EXPECT_EQ(edit("Edit3")->text(), "");
    EXPECT_EQ(NewScore, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Operations, WholeGameTest,
    ::testing::Values(
        OperationCase{0, "Addition", "3 + 3", "6", "Leider falsch, die richtige Antwort ist 3 + 3 = 6"},
        OperationCase{1, "Subtraktion", "3 - 3", "0", "Leider falsch, die richtige Antwort ist 3 - 3 = 0"},
        OperationCase{2, "Multiplikation", "3 × 3", "9", "Leider falsch, die richtige Antwort ist 3 × 3 = 9"},
        OperationCase{3, "Division", "9 : 3", "3", "Leider falsch, die richtige Antwort ist 9 : 3 = 3"},
        OperationCase{4, "Zufallsoperator", "3 × 3", "9", "Leider falsch, die richtige Antwort ist 3 × 3 = 9"}));

TEST_F(MainWindowTest, AGameWithoutAPositiveScoreShowsNoHighScoreList)
{
    setBounds(2, 2);
    click(pushButton("d1"));
    answer("4");
    modals.thenPress();
    answer("5");
    modals.thenPress(); // the results, and nothing after them

    tick(60);

    EXPECT_EQ(boxTexts().last(), "1 richtige Antworten und 1 falsche Antworten");
    EXPECT_EQ(edit("NochZeit")->text(), "0");
    EXPECT_FALSE(QFile::exists(file.path())) << "a score was saved";
    for (const char *name : {"d1", "Babbruch", "Bbeste"})
        EXPECT_TRUE(pushButton(name)->isEnabled()) << name;
    EXPECT_TRUE(child<QGroupBox>("RG1")->isEnabled());
    EXPECT_TRUE(child<QCheckBox>("CheckBox1")->isEnabled());
    EXPECT_TRUE(child<QWidget>("UpDown1")->isEnabled());
}

TEST_F(MainWindowTest, DuringAGameOnlyTheSpinButtonsOfTheBoundsAreDisabled)
{
    click(pushButton("d1"));

    EXPECT_FALSE(child<QWidget>("UpDown1")->isEnabled());
    EXPECT_FALSE(child<QWidget>("UpDown2")->isEnabled());
    EXPECT_TRUE(edit("Edit1")->isEnabled());
    EXPECT_TRUE(edit("Edit2")->isEnabled());
    EXPECT_TRUE(pushButton("Bbeste")->isEnabled());

    // A bound typed during a game applies from the next problem on.
    typeInto(edit("Edit1"), "7");
    typeInto(edit("Edit2"), "7");
    edit("AEdit")->setFocus();
    modals.thenPress();
    answer("0"); // wrong: 1 + 1
    EXPECT_EQ(edit("Edit3")->text(), "7 + 7");
    EXPECT_EQ(TableName, "Zalvento 1/20 Addition");
    click(pushButton("Babbruch"));
    modals.thenPress();
    tick();
}

struct FocusedButtonCase {
    const char *button;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
};

void PrintTo(const FocusedButtonCase &c, std::ostream *os) { *os << c.button << " key " << std::hex << c.key; }

class FocusedButtonTest : public MainWindowTest, public ::testing::WithParamInterface<FocusedButtonCase> {};

TEST_P(FocusedButtonTest, EnterPressesIt)
{
    // Before, Enter on a focused button did nothing; only the space bar pressed it.
    const FocusedButtonCase &c = GetParam();
    QPushButton *button = pushButton(c.button);
    QSignalSpy clicked(button, &QAbstractButton::clicked);
    const bool opensTheList = button == pushButton("Bbeste");
    if (opensTheList)
        modals.then([](QWidget *list) { ModalDriver::press(list, Qt::Key_Escape); });

    button->setFocus();
    QTest::keyClick(button, c.key, c.modifiers);

    EXPECT_EQ(clicked.count(), 1);
    if (ticks.isActive()) {
        click(pushButton("Babbruch"));
        modals.thenPress();
        tick();
    }
}

INSTANTIATE_TEST_SUITE_P(Buttons, FocusedButtonTest,
                         ::testing::Values(FocusedButtonCase{"d1", Qt::Key_Return, Qt::NoModifier},
                                           FocusedButtonCase{"Babbruch", Qt::Key_Return, Qt::NoModifier},
                                           FocusedButtonCase{"Bbeste", Qt::Key_Enter, Qt::KeypadModifier}));

TEST_F(MainWindowTest, NothingTypedOutsideAGameReachesTheAnswerField)
{
    QTest::keyClicks(edit("AEdit"), "12a");
    EXPECT_EQ(edit("AEdit")->text(), " ");
    EXPECT_TRUE(modals.boxes.empty());
}

struct KeyEventCase {
    const char *name;
    const char *typedBefore; // then the cursor goes to the start of the field
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    const char *text; // what the key event carries, as X11 sends it
    const char *fieldAfter;
    int digitsMessages;
};

class AnswerKeyTest : public MainWindowTest, public ::testing::WithParamInterface<KeyEventCase> {};

TEST_P(AnswerKeyTest, EditingKeysEditAndTypedCharactersPassTheFilterOneByOne)
{
    // Before, Delete (which carries U+007F on X11) was refused with the digits
    // message and deleted nothing.
    const KeyEventCase &c = GetParam();
    click(pushButton("d1"));
    QLineEdit *answer = edit("AEdit");
    QTest::keyClicks(answer, c.typedBefore);
    QTest::keyClick(answer, Qt::Key_Home);
    for (int i = 0; i < c.digitsMessages; ++i)
        modals.thenPress();

    QTest::sendKeyEvent(QTest::Click, answer, c.key, QString::fromLatin1(c.text), c.modifiers);

    EXPECT_EQ(answer->text(), c.fieldAfter);
    EXPECT_EQ(boxTexts(), QStringList(c.digitsMessages, DigitsOnly));
    click(pushButton("Babbruch"));
    modals.thenPress();
    tick();
}

INSTANTIATE_TEST_SUITE_P(
    Keys, AnswerKeyTest,
    ::testing::Values(KeyEventCase{"Delete", "12", Qt::Key_Delete, Qt::NoModifier, "\x7f", "2", 0},
                      KeyEventCase{"Escape", "12", Qt::Key_Escape, Qt::NoModifier, "\x1b", "12", 1},
                      KeyEventCase{"CtrlV", "12", Qt::Key_V, Qt::ControlModifier, "\x16", "12", 1},
                      // An input method or a compose sequence: one key, several characters.
                      KeyEventCase{"SeveralCharacters", "", Qt::Key_unknown, Qt::NoModifier, "2a", "2", 1}),
    CaseName);

TEST_F(MainWindowTest, NoTimeLimitHidesTheRemainingTimeAndRunsAStopwatch)
{
    auto *untimed = child<QCheckBox>("CheckBox1");
    click(untimed);
    EXPECT_FALSE(edit("NochZeit")->isVisible());
    EXPECT_EQ(child<QLabel>("L3")->text(), "Rechenzeit");

    click(pushButton("d1"));
    EXPECT_EQ(TableName, "Zalvento 1/20 Addition ohne Zeit");
    clock.current += std::chrono::seconds(65);
    tick();
    EXPECT_EQ(child<QLabel>("L3")->text(), "Rechenzeit    01:05");
    click(pushButton("Babbruch"));
    modals.thenPress();
    tick();

    click(untimed);
    EXPECT_TRUE(edit("NochZeit")->isVisible());
    EXPECT_EQ(child<QLabel>("L3")->text(), "verbleibende Zeit");
}

struct UntimedChange {
    const char *name;
    std::function<void(QCheckBox *)> tick;
};

class UntimedChangeTest : public MainWindowTest, public ::testing::WithParamInterface<UntimedChange> {};

// Switch access and voice control tick the box through its accessible action,
// not by a click.
TEST_P(UntimedChangeTest, TickingTheNoTimeLimitBoxAnyWaySwitchesTheClock)
{
    // Before, only a click switched the time label and the remaining time: a
    // box ticked through its accessible action left "verbleibende Zeit" and
    // "60" on show beside the running stopwatch.
    auto *untimed = child<QCheckBox>("CheckBox1");
    GetParam().tick(untimed);
    ASSERT_TRUE(untimed->isChecked());
    EXPECT_FALSE(edit("NochZeit")->isVisible());
    EXPECT_EQ(child<QLabel>("L3")->text(), "Rechenzeit");

    GetParam().tick(untimed);
    ASSERT_FALSE(untimed->isChecked());
    EXPECT_TRUE(edit("NochZeit")->isVisible());
    EXPECT_EQ(child<QLabel>("L3")->text(), "verbleibende Zeit");
}

void toggleAction(QCheckBox *box)
{
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(box);
    ASSERT_TRUE(accessible && accessible->actionInterface());
    ASSERT_TRUE(accessible->actionInterface()->actionNames().contains(QAccessibleActionInterface::toggleAction()));
    accessible->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
}

INSTANTIATE_TEST_SUITE_P(
    Ways, UntimedChangeTest,
    ::testing::Values(UntimedChange{"AccessibleToggle", toggleAction},
                      UntimedChange{"SetChecked", [](QCheckBox *box) { box->setChecked(!box->isChecked()); }},
                      UntimedChange{"Space", [](QCheckBox *box) {
                                        box->setFocus();
                                        QTest::keyClick(box, Qt::Key_Space);
                                    }}),
    CaseName);

TEST_F(MainWindowTest, TheTimeLabelShowsItsWholeTextInEveryState)
{
    // Before, the label was 110 px wide and cut the stopwatch to "Rechenzeit    00:1".
    auto *label = child<QLabel>("L3");
    QLineEdit *remaining = edit("NochZeit");
    const auto fits = [&] {
        const QRect used = label->fontMetrics().boundingRect(label->contentsRect(), int(label->alignment()),
                                                             label->text());
        EXPECT_TRUE(label->contentsRect().contains(used)) << label->text().toStdString() << " needs " << used.width()
                                                          << " x " << used.height();
    };
    fits();
    // The remaining-time field shows beside "verbleibende Zeit"; the label's
    // text must end before it.
    EXPECT_LE(label->x() + label->contentsRect().x() + label->fontMetrics().horizontalAdvance(label->text()),
              remaining->x());

    click(child<QCheckBox>("CheckBox1"));
    EXPECT_EQ(label->text(), "Rechenzeit");
    fits();
    click(pushButton("d1"));
    clock.current += std::chrono::seconds(3599);
    tick();
    EXPECT_EQ(label->text(), "Rechenzeit    59:59");
    fits();
    click(pushButton("Babbruch"));
    modals.thenPress();
    tick();
}

TEST_F(MainWindowTest, BestenlisteBeforeAnyGameShowsTheFirstTableWithoutSelection)
{
    QString heading;
    int selected = 0;
    modals.then([&](QWidget *list) {
        heading = list->findChild<QLabel *>("P4")->text();
        selected = list->findChild<QListWidget *>("LB1")->selectedItems().size();
        ModalDriver::press(list, Qt::Key_Escape);
    });

    click(pushButton("Bbeste"));

    EXPECT_EQ(heading, "Zalvento 1/20 Addition");
    EXPECT_EQ(selected, 0);
}

TEST_F(MainWindowTest, NameTypedInTheMainWindowGoesOnTheNewEntry)
{
    typeInto(edit("Edit4"), QString::fromUtf8("Jörg"));
    EXPECT_EQ(PlayerName, QString::fromUtf8("Jörg"));
    setBounds(1, 1);
    click(pushButton("d1"));
    answer("2");
    click(pushButton("Babbruch"));
    modals.thenPress();
    QString name;
    modals.then([&](QWidget *list) {
        name = list->findChild<QLineEdit *>("Edit1")->text();
        ModalDriver::press(list, Qt::Key_Return);
    });
    tick();

    EXPECT_EQ(name, QString::fromUtf8("Jörg"));
    EXPECT_TRUE(scoreFileBytes().contains("\tJ\xF6rg\r\n"));
}

TEST_F(MainWindowTest, GameEndingWhileTheListIsOpenPutsTheNewEntryIntoThatList)
{
    // Before, the end of the game opened a second list on the same table, and
    // closing the first one with Schließen wrote its older copy over the entry.
    setBounds(1, 1);
    click(pushButton("d1"));
    answer("2");
    answer("2");
    int rowsBefore = -1;
    int selectedRow = -1;
    modals.then([&](QWidget *list) {
        auto *lb1 = list->findChild<QListWidget *>("LB1");
        rowsBefore = lb1->count();
        modals.thenPress(); // the results, shown over the open list
        tick(60);           // the time runs out while the list is open
        selectedRow = lb1->currentRow();
        ModalDriver::press(list, Qt::Key_Return); // Schließen
    });

    click(pushButton("Bbeste"));

    EXPECT_EQ(rowsBefore, 20);
    EXPECT_EQ(selectedRow, 0);
    EXPECT_EQ(boxTexts(), QStringList{"2 richtige Antworten und 0 falsche Antworten"});
    EXPECT_TRUE(scoreFileBytes().contains("[Zalvento 1/1 Addition]\r\n1= 0002\t"));
    EXPECT_TRUE(pushButton("d1")->isEnabled());
}

TEST_F(MainWindowTest, MessageBoxesAreCaptionedZalventoWithoutIconAndOkAnswersEscToo)
{
    click(pushButton("d1"));
    modals.thenPress(Qt::Key_Escape);
    QTest::keyClicks(edit("AEdit"), "x");

    ASSERT_EQ(modals.boxes.size(), 1u);
    const auto &box = modals.boxes.front();
    EXPECT_EQ(box.title, "Zalvento");
    EXPECT_EQ(box.icon, QMessageBox::NoIcon);
    EXPECT_EQ(box.buttons, QStringList{"OK"});
    EXPECT_TRUE(ticks.isActive()); // the game goes on
    click(pushButton("Babbruch"));
    modals.thenPress();
    tick();
}

struct TypedBoundCase {
    const char *typed;
    int position;
    const char *shownAfterLeaving;
};

void PrintTo(const TypedBoundCase &c, std::ostream *os) { *os << '"' << c.typed << '"'; }

class TypedBoundTest : public MainWindowTest, public ::testing::WithParamInterface<TypedBoundCase> {};

TEST_P(TypedBoundTest, MovesTheSpinPositionOnlyForAWholeNumberInRange)
{
    typeInto(edit("Edit1"), QString::fromUtf8(GetParam().typed));
    edit("AEdit")->setFocus();

    EXPECT_EQ(child<QWidget>("UpDown1")->property("position").toInt(), GetParam().position);
    EXPECT_EQ(edit("Edit1")->text(), QString::fromUtf8(GetParam().shownAfterLeaving));
}

INSTANTIATE_TEST_SUITE_P(Texts, TypedBoundTest,
                         ::testing::Values(TypedBoundCase{"7", 7, "7"}, TypedBoundCase{"99", 99, "99"},
                                           TypedBoundCase{"0", 0, "0"}, TypedBoundCase{"-3", 1, "1"},
                                           TypedBoundCase{"abc", 1, "1"}, TypedBoundCase{"", 1, "1"},
                                           // Every keystroke counts: "10" on the way to "100" is taken,
                                           // and so is "4" on the way to "4.5".
                                           TypedBoundCase{"100", 10, "10"}, TypedBoundCase{"4.5", 4, "4"}));

TEST_F(MainWindowTest, SpinButtonsStepWithinTheirRange)
{
    auto *upDown = child<QWidget>("UpDown2");
    const auto buttons = upDown->findChildren<QAbstractButton *>();
    ASSERT_EQ(buttons.size(), 2);
    upDown->setProperty("position", 99);
    click(buttons[0]);
    click(buttons[0]);
    EXPECT_EQ(edit("Edit2")->text(), "100");
    upDown->setProperty("position", 2);
    click(buttons[1]);
    click(buttons[1]);
    EXPECT_EQ(edit("Edit2")->text(), "1");
}

TEST(QtTranslation, MakesTheEditFieldsContextMenuGerman)
{
    // Before, the edit fields' context menus read "&Undo", "Cu&t", "&Copy", "&Paste", "Select All".
    QTranslator translator;
    ASSERT_TRUE(installQtGerman(translator)) << "qtbase_de.qm (Debian package qt6-translations-l10n) not found";
    QLineEdit edit;
    const std::unique_ptr<QMenu> menu(edit.createStandardContextMenu());
    QStringList texts;
    for (const QAction *action : menu->actions())
        if (!action->isSeparator())
            texts << action->text().section(u'\t', 0, 0); // without the shortcut

    EXPECT_EQ(texts, (QStringList{QString::fromUtf8("&Rückgängig"), "Wieder&herstellen", "&Ausschneiden", "&Kopieren",
                                  QString::fromUtf8("Einf&ügen"), QString::fromUtf8("Löschen"),
                                  QString::fromUtf8("Alles auswählen")}));
}

TEST(ApplicationErrorHandler, ShowsTheTextWithAFullStopAndAnErrorIconAndGoesOn)
{
    ModalDriver modals;
    modals.thenPress();
    bool after = false;

    guarded([] { throw AppError(QStringLiteral("In /x/zurmspiele.ini kann nicht geschrieben werden")); });
    after = true;

    ASSERT_EQ(modals.boxes.size(), 1u);
    EXPECT_EQ(modals.boxes[0].text, "In /x/zurmspiele.ini kann nicht geschrieben werden.");
    EXPECT_EQ(modals.boxes[0].title, "Zalvento");
    EXPECT_EQ(modals.boxes[0].icon, QMessageBox::Critical);
    EXPECT_EQ(modals.boxes[0].buttons, QStringList{"OK"});
    EXPECT_TRUE(after);
}

struct BoxCase {
    const char *name;
    std::function<void()> show;
};

class MessageBoxPlaceTest : public MainWindowTest, public ::testing::WithParamInterface<BoxCase> {};

// With the main window on show, as in play.
TEST_P(MessageBoxPlaceTest, IsCentredOnTheScreen)
{
    // Before, a box was placed before its size was known, with a guessed
    // frame, and stood about 40 px off the centre.
    QRect frame;
    QPoint screenCentre;
    modals.then([&](QWidget *box) {
        frame = box->frameGeometry();
        screenCentre = box->screen()->availableGeometry().center();
        ModalDriver::press(box, Qt::Key_Escape);
    });

    GetParam().show();

    EXPECT_LE((frame.center() - screenCentre).manhattanLength(), 1)
        << "frame " << frame.x() << "," << frame.y() << " " << frame.width() << "x" << frame.height();
}

INSTANTIATE_TEST_SUITE_P(
    Boxes, MessageBoxPlaceTest,
    ::testing::Values(BoxCase{"Short", [] { showMessageBox(QStringLiteral("Zahl eingeben")); }},
                      BoxCase{"Long", [] { showMessageBox(QString::fromUtf8("Leider falsch, die richtige Antwort ist "
                                                                            "10000 : 100 = 100")); }},
                      BoxCase{"Question", [] { askYesNo(QString::fromUtf8("Wirklich löschen?")); }},
                      BoxCase{"Error", [] { showApplicationError(QStringLiteral("Kein Platz")); }}),
    CaseName);

} // namespace
