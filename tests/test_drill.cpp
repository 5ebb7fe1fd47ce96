// SPDX-License-Identifier: GPL-3.0-or-later
#include "drill/drill.h"
#include "fakeclock.h"
#include "fakedrillwindow.h"
#include "fakerandom.h"
#include "testsupport.h"

#include <gtest/gtest.h>

namespace {

using ::PrintTo;

using namespace std::chrono_literals;

const QString DigitsOnly = Drill::DigitsOnly;

// The message the drill shows when a typed character is refused; the refused-character tests
// expect exactly this text.
class DrillTest : public ::testing::Test {
protected:
    // Activation runs before every test, so each test starts with the generator seeded once and no
    // game running.
    void SetUp() override
    {
        drill.FormActivate();
    }

    // Types text into the answer field as a player would: each character goes
    // through the filter, and reaches the field only if the filter lets it.
    void type(const QString &keys)
    {
        // Only a key that the drill lets through changes the field: Backspace removes the last
        // character, Enter adds nothing, and any other key is appended. "129\b1" thus gives 1, 12,
        // 129, 12 and finally 121.
        for (const QChar key : keys) {
            if (!drill.AEditKeyPress(key))
                continue;
            QString text = window.text(DrillText::AEdit);
            if (key == u'\b')
                text.chop(1);
            else if (key != u'\r')
                text += key;
            window.setText(DrillText::AEdit, text);
        }
    }

    // Starts a game whose first problem is 4 + 7 with the design settings.
    void startWithFirstProblem(std::deque<int> draws = {3, 6})
    {
        // Each problem takes two draws, and each number shows one higher than its draw: 3 and 6
        // give 4 + 7, and 0 and 1 give 1 + 2.
        random.draws = std::move(draws);
        drill.StartmsgClickClick();
    }

    void tick(int times = 1)
    {
        for (int i = 0; i < times; ++i) {
            // The clock moves on a full second before the drill's timer handler runs, so each tick
            // takes exactly one second off the countdown.
            clock.current += 1s;
            drill.Timer1Timer();
        }
    }

    FakeDrillWindow window;
    ScriptedRandom random;
    FakeClock clock;
    Drill drill{window, random, clock, QStringLiteral(":")};
};

TEST_F(DrillTest, ActivationSeedsTheGenerator)
{
    EXPECT_EQ(random.seeded, 1);
}

TEST_F(DrillTest, StartResetsCountersLocksSettingsAndShowsTheFirstProblem)
{
    // The counters and the answer field start with stale text, so the test can see that Start
    // clears them.
    window.texts[DrillText::RiEdit] = "7";
    window.texts[DrillText::FaEdit] = "3";
    window.texts[DrillText::AEdit] = " ";

    startWithFirstProblem();

    EXPECT_TRUE(window.timer);
    EXPECT_EQ(window.text(DrillText::RiEdit), "0");
    EXPECT_EQ(window.text(DrillText::FaEdit), "0");
    // While a game runs, every settings control is locked, Start included.
    for (auto control : {DrillControl::d1, DrillControl::UpDown1, DrillControl::UpDown2,
                         DrillControl::RG1, DrillControl::CheckBox1})
        EXPECT_FALSE(window.isEnabled(control)) << int(control);
    EXPECT_EQ(window.text(DrillText::Edit3), "4 + 7");
    EXPECT_EQ(window.text(DrillText::AEdit), "");
    EXPECT_GE(window.answerFocused, 1);
    EXPECT_EQ(drill.Solution(), 11);
    EXPECT_EQ(drill.SecondsLeft(), 60);
}

// The operation is the radio group's index: 0 gives Addition, 2 Multiplikation, 3 Division and 4
// Zufallsoperator. An untimed game adds " ohne Zeit", and the bounds are named as set even when
// the lower one is the greater, as 9/3 shows.
struct TableNameCase {
    int lower, upper, operation;
    bool untimed;
    const char *name;
};

class StartTableNameTest : public DrillTest, public ::testing::WithParamInterface<TableNameCase> {};

TEST_P(StartTableNameTest, NamesTheTableAfterTheSettings)
{
    const TableNameCase &c = GetParam();
    window.lower = c.lower;
    window.upper = c.upper;
    window.operation = c.operation;
    window.untimedChecked = c.untimed;
    // Enough draws for the first problem in every case.
    random.draws = {1, 1, 1};

    // Start hands back the name of the table that the game's score belongs to.
    EXPECT_EQ(drill.StartmsgClickClick(), QString::fromUtf8(c.name));
}

INSTANTIATE_TEST_SUITE_P(Settings, StartTableNameTest,
                         ::testing::Values(TableNameCase{1, 20, 0, false, "Zalvento 1/20 Addition"},
                                           TableNameCase{5, 50, 4, true, "Zalvento 5/50 Zufallsoperator ohne Zeit"},
                                           TableNameCase{0, 100, 3, false, "Zalvento 0/100 Division"},
                                           TableNameCase{9, 3, 2, true, "Zalvento 9/3 Multiplikation ohne Zeit"}));

TEST_F(DrillTest, StartDuringAGameDoesNothing)
{
    startWithFirstProblem();
    type("5");
    // A new lower bound set during the game must not lead to a new problem either.
    window.lower = 5;

    // no draw is scripted: a new problem would throw
    EXPECT_EQ(drill.StartmsgClickClick(), std::nullopt) << "no new table is named";

    EXPECT_EQ(window.text(DrillText::Edit3), "4 + 7");
    EXPECT_EQ(window.text(DrillText::AEdit), "5");
}

TEST_F(DrillTest, RightAnswerCountsAndBringsTheNextProblem)
{
    // The second pair of draws gives the next problem, 1 + 2.
    startWithFirstProblem({3, 6, 0, 1});

    type("11\r");

    EXPECT_EQ(window.text(DrillText::RiEdit), "1");
    EXPECT_EQ(window.text(DrillText::FaEdit), "0");
    EXPECT_EQ(window.text(DrillText::Edit3), "1 + 2");
    EXPECT_EQ(window.text(DrillText::AEdit), "");
    EXPECT_TRUE(window.messages.isEmpty());
}

TEST_F(DrillTest, WrongAnswerCountsShowsTheResultAndBringsTheNextProblem)
{
    // Operation 2 is multiplication, so draws 11 and 6 make 12 × 7, whose answer is 84. Typing 85
    // brings the message with the right answer, then the next problem, 1 × 2.
    window.operation = 2;
    startWithFirstProblem({11, 6, 0, 1});

    type("85\r");

    EXPECT_EQ(window.messages, QStringList{QString::fromUtf8("Leider falsch, die richtige Antwort ist 12 × 7 = 84")});
    EXPECT_EQ(window.text(DrillText::FaEdit), "1");
    EXPECT_EQ(window.text(DrillText::RiEdit), "0");
    EXPECT_EQ(window.text(DrillText::Edit3), QString::fromUtf8("1 × 2"));
    EXPECT_EQ(window.text(DrillText::AEdit), "");
}

TEST_F(DrillTest, EmptyAnswerCountsWrongAndKeepsTheProblem)
{
    startWithFirstProblem();

    // Enter on an empty field counts as wrong, shows "Zahl eingeben" and leaves the problem
    // standing.
    const bool reachesField = drill.AEditKeyPress(u'\r');

    EXPECT_TRUE(reachesField); // the Enter goes on to the field, which takes no line break
    EXPECT_EQ(window.messages, QStringList{"Zahl eingeben"});
    EXPECT_EQ(window.text(DrillText::FaEdit), "1");
    EXPECT_EQ(window.text(DrillText::Edit3), "4 + 7");
    EXPECT_EQ(drill.WrongCount(), 1);
}

TEST_F(DrillTest, DigitsAndBackspaceReachTheField)
{
    startWithFirstProblem();

    type("129\b1");

    EXPECT_EQ(window.text(DrillText::AEdit), "121");
    EXPECT_TRUE(window.messages.isEmpty());
}

// Each character here is refused: letters, signs, a blank, a tab, a control code, and a digit from
// another script. The field keeps what was typed before.
class RefusedCharacterTest : public DrillTest, public ::testing::WithParamInterface<char16_t> {};

TEST_P(RefusedCharacterTest, IsRefusedWithTheDigitsMessage)
{
    startWithFirstProblem();
    type("1");

    EXPECT_FALSE(drill.AEditKeyPress(QChar(GetParam())));

    EXPECT_EQ(window.messages, QStringList{DigitsOnly});
    EXPECT_EQ(window.text(DrillText::AEdit), "1");
}

INSTANTIATE_TEST_SUITE_P(Characters, RefusedCharacterTest,
                         ::testing::Values(u'a', u'Z', u'-', u'+', u' ', u'.', u',', u'$', u'\u00E4',
                                           u'\t', char16_t(0x16) /* Ctrl+V */, u'\u0661' /* Arabic 1 */));

TEST_F(DrillTest, NothingTypedOutsideAGameReachesTheField)
{
    // Outside a game, every key is kept from the field, digits, Enter and Backspace included, and
    // no message is shown.
    for (const QChar key : QStringLiteral("1a\r\b"))
        EXPECT_FALSE(drill.AEditKeyPress(key));
    EXPECT_TRUE(window.messages.isEmpty());
}

struct AnswerTextCase {
    const char16_t *answer;
    bool right;
};

// Prints the answer as text, so a failing case names what was pasted.
void PrintTo(const AnswerTextCase &c, std::ostream *os) { *os << QString::fromUtf16(c.answer).toStdString(); }

class AnswerTextTest : public DrillTest, public ::testing::WithParamInterface<AnswerTextCase> {};

// Text other than digits can still arrive by pasting; it is read as a number.
TEST_P(AnswerTextTest, PastedTextIsReadAsANumber)
{
    // Draws 3 and 6 make 4 + 7, so 11 is the right answer; the second pair is for the problem
    // drawn after answering.
    startWithFirstProblem({3, 6, 0, 0});
    window.texts[DrillText::AEdit] = QString::fromUtf16(GetParam().answer);

    // Enter on a filled field is handled by the drill and never reaches the field.
    ASSERT_FALSE(drill.AEditKeyPress(u'\r'));

    EXPECT_EQ(drill.RightCount(), GetParam().right ? 1 : 0);
    EXPECT_EQ(drill.WrongCount(), GetParam().right ? 0 : 1);
}

// Leading blanks, a plus sign, a leading zero and trailing words still read as 11, but a minus
// sign or letters do not. 4294967307 is 2^32 + 11, so cutting it to 32 bits would read 11; it must
// count as wrong.
INSTANTIATE_TEST_SUITE_P(Answers, AnswerTextTest,
                         ::testing::Values(AnswerTextCase{u"  +11", true}, AnswerTextCase{u"$B", true},
                                           AnswerTextCase{u"011", true}, AnswerTextCase{u"11 Punkte", true},
                                           AnswerTextCase{u"-11", false}, AnswerTextCase{u"abc", false},
                                           AnswerTextCase{u"4294967307", false}));

TEST_F(DrillTest, TimedGameCountsDownAndEndsAtTheSixtiethTick)
{
    // The answers go to 4 + 7, 1 + 2 and 3 + 4; the last pair is the problem still standing when
    // time runs out.
    startWithFirstProblem({3, 6, 0, 1, 2, 3, 0, 0});
    type("11\r");    // right
    type("3\r");     // right: 1 + 2
    type("1\r");     // wrong: 3 + 4
    tick();
    EXPECT_EQ(window.text(DrillText::NochZeit), "59");
    // Clears the wrong-answer message, so the checks at the end see only the results.
    window.messages.clear();

    tick(58);
    EXPECT_TRUE(window.timer);
    EXPECT_EQ(window.text(DrillText::NochZeit), "1");
    // The sixtieth tick ends the game: the countdown shows 0, the timer stops, the results appear,
    // and the score, 2 right minus 1 wrong, goes to the high scores.
    tick();

    EXPECT_EQ(window.text(DrillText::NochZeit), "0");
    EXPECT_FALSE(window.timer);
    EXPECT_EQ(window.messages, QStringList{"2 richtige Antworten und 1 falsche Antworten"});
    EXPECT_EQ(window.highScoreShowings, std::vector<qint32>{1});
    EXPECT_EQ(window.eventsProcessed, 60);
}

TEST_F(DrillTest, AfterAGameTheSettingsAreEnabledAndTheFieldsEmpty)
{
    startWithFirstProblem();
    type("1");
    // An answer typed but not sent must not outlive the game.
    tick(60);

    for (auto control : {DrillControl::d1, DrillControl::UpDown1, DrillControl::UpDown2,
                         DrillControl::RG1, DrillControl::CheckBox1})
        EXPECT_TRUE(window.isEnabled(control)) << int(control);
    EXPECT_EQ(window.text(DrillText::Edit3), "");
    EXPECT_EQ(window.text(DrillText::AEdit), "");
}

struct ScoreCase {
    int right, wrong;
    bool showsHighScores;
};

void PrintTo(const ScoreCase &c, std::ostream *os) { *os << c.right << " right, " << c.wrong << " wrong"; }

class GameScoreTest : public DrillTest, public ::testing::WithParamInterface<ScoreCase> {};

TEST_P(GameScoreTest, HandsOverOnlyAPositiveScore)
{
    const ScoreCase &c = GetParam();
    // All draws are 0, which makes every problem 1 + 1. There are two draws for each answered
    // problem, plus two for the problem still shown at the end.
    random.draws.assign(2 * (c.right + c.wrong) + 2, 0); // every problem is 1 + 1
    drill.StartmsgClickClick();
    for (int i = 0; i < c.right; ++i)
        type("2\r");
    for (int i = 0; i < c.wrong; ++i)
        type("3\r");

    tick(60);

    // The score is right minus wrong and is handed over only above zero. 1 and 0 give 1, and 5 and
    // 2 give 3; 2 and 2 give 0, and 1 and 3 give −2, so neither shows.
    if (c.showsHighScores)
        EXPECT_EQ(window.highScoreShowings, std::vector<qint32>{c.right - c.wrong});
    else
        EXPECT_TRUE(window.highScoreShowings.empty());
}

INSTANTIATE_TEST_SUITE_P(Scores, GameScoreTest,
                         ::testing::Values(ScoreCase{0, 0, false}, ScoreCase{2, 2, false}, ScoreCase{1, 3, false},
                                           ScoreCase{1, 0, true}, ScoreCase{5, 2, true}));

TEST_F(DrillTest, AbbruchEndsATimedGameAtTheNextTickWithMinusOne)
{
    startWithFirstProblem({3, 6, 0, 0});
    type("11\r"); // right
    tick(10);
    EXPECT_EQ(window.text(DrillText::NochZeit), "50");

    // Abbruch unlocks the settings at once but leaves the timer running, so the game ends at the
    // next tick.
    drill.StopMsgClick();

    EXPECT_TRUE(window.timer);
    EXPECT_FALSE(window.isEnabled(DrillControl::d1)); // Start waits for the end of the game
    for (auto control : {DrillControl::UpDown1, DrillControl::UpDown2, DrillControl::RG1, DrillControl::CheckBox1})
        EXPECT_TRUE(window.isEnabled(control)) << int(control);

    tick();

    // The countdown shows −1 instead of the time left, which marks a game ended by Abbruch.
    EXPECT_EQ(window.text(DrillText::NochZeit), "-1");
    EXPECT_FALSE(window.timer);
    EXPECT_EQ(window.messages.back(), "1 richtige Antworten und 0 falsche Antworten");
    EXPECT_EQ(window.highScoreShowings, std::vector<qint32>{1}); // Abbruch keeps the score
    EXPECT_TRUE(window.isEnabled(DrillControl::d1));
}

TEST_F(DrillTest, AbbruchOutsideAGameDoesNothing)
{
    drill.StopMsgClick();
    // No control was enabled or disabled, and no countdown was set.
    EXPECT_TRUE(window.enabled.empty());
    EXPECT_EQ(drill.SecondsLeft(), 0);
}

struct StopwatchCase {
    std::chrono::milliseconds elapsed;
    const char *label;
};

void PrintTo(const StopwatchCase &c, std::ostream *os) { *os << c.elapsed.count() << " ms"; }

class StopwatchTest : public DrillTest, public ::testing::WithParamInterface<StopwatchCase> {};

TEST_P(StopwatchTest, UntimedGameShowsMinutesAndSeconds)
{
    window.untimedChecked = true;
    window.texts[DrillText::NochZeit] = "0";
    startWithFirstProblem();

    // The fake clock jumps by the case's whole time before a single handler call, so the label
    // shows elapsed clock time rather than a count of ticks.
    clock.current += GetParam().elapsed;
    drill.Timer1Timer();

    EXPECT_EQ(window.text(DrillText::L3), QString::fromUtf8(GetParam().label));
    EXPECT_EQ(window.text(DrillText::NochZeit), "0"); // no countdown
    EXPECT_TRUE(window.timer);
}

// Elapsed time is rounded to the nearest second: 995 ms shows 00:01, and both 64600 ms and 65499
// ms show 01:05. Minutes wrap at 60, so 3600 s shows 00:00 and 3665 s shows 01:05.
INSTANTIATE_TEST_SUITE_P(Times, StopwatchTest,
                         ::testing::Values(StopwatchCase{1s, "Rechenzeit    00:01"},
                                           // Before, a tick a few milliseconds before its
                                           // second showed the second before.
                                           StopwatchCase{995ms, "Rechenzeit    00:01"},
                                           StopwatchCase{64600ms, "Rechenzeit    01:05"},
                                           StopwatchCase{65s, "Rechenzeit    01:05"},
                                           StopwatchCase{65499ms, "Rechenzeit    01:05"},
                                           StopwatchCase{3599s, "Rechenzeit    59:59"},
                                           StopwatchCase{3600s, "Rechenzeit    00:00"},
                                           StopwatchCase{3665s, "Rechenzeit    01:05"}));

TEST_F(DrillTest, StopwatchJoinsMinutesAndSecondsWithTheSeparatorItIsHanded)
{
    // Before, the drill read the machine's time separator itself, so the
    // stopwatch read "01.05" under Finnish settings whatever it was given.
    FakeDrillWindow untimedWindow;
    untimedWindow.untimedChecked = true;
    random.draws = {3, 6};
    // A second drill with its own untimed window is handed " h " as its separator; it shares the
    // fixture's random draws and clock.
    Drill canadian{untimedWindow, random, clock, QStringLiteral(" h ")};
    canadian.StartmsgClickClick();

    clock.current += 65s;
    canadian.Timer1Timer();

    EXPECT_EQ(untimedWindow.text(DrillText::L3), "Rechenzeit    01 h 05");
}

struct SeparatorCase {
    const char *format;
    const char *separator;
};

void PrintTo(const SeparatorCase &c, std::ostream *os) { *os << '"' << c.format << '"'; }

class TimeSeparatorTest : public ::testing::TestWithParam<SeparatorCase> {};

// timeSeparator takes the text between the hour and minute fields with the quote marks removed, so
// "HH 'h' mm" gives " h ".
TEST_P(TimeSeparatorTest, IsTheTextBetweenHoursAndMinutesAsTheUserSeesIt)
{
    // Before, quoted text kept its quote marks: Canadian French gave " 'h' ".
    EXPECT_EQ(timeSeparator(QString::fromUtf8(GetParam().format)), QString::fromUtf8(GetParam().separator));
}

// Where no text stands between an hour and minutes, as in "mm:ss", "HHmm", "HH" and the empty
// format, the separator falls back to ":". Text after the minutes, such as " 'ч'.", is no part of
// it.
INSTANTIATE_TEST_SUITE_P(Formats, TimeSeparatorTest,
                         ::testing::Values(SeparatorCase{"HH:mm", ":"}, SeparatorCase{"H.mm", "."},
                                           SeparatorCase{"HH.mm.ss", "."}, SeparatorCase{"HH 'h' mm", " h "},
                                           SeparatorCase{"h:mm AP", ":"}, SeparatorCase{"AP h:mm", ":"},
                                           SeparatorCase{"H:mm 'ч'.", ":"},
                                           // Two quotes in a row stand for one quote mark.
                                           SeparatorCase{"HH'''h'''mm", "'h'"},
                                           SeparatorCase{"mm:ss", ":"}, SeparatorCase{"HHmm", ":"},
                                           SeparatorCase{"HH", ":"}, SeparatorCase{"", ":"}));

TEST_F(DrillTest, UntimedGameRunsPastAMinuteUntilAbbruch)
{
    window.untimedChecked = true;
    startWithFirstProblem();
    // 120 ticks, twice a timed game's length, still leave the timer running and show 02:00.
    tick(120);
    EXPECT_TRUE(window.timer);
    EXPECT_EQ(window.text(DrillText::L3), "Rechenzeit    02:00");

    drill.StopMsgClick();
    // Abbruch ends an untimed game at the next tick too, with the results shown.
    tick();

    EXPECT_FALSE(window.timer);
    EXPECT_EQ(window.messages, QStringList{"0 richtige Antworten und 0 falsche Antworten"});
}

TEST_F(DrillTest, GameEndingDuringTheWrongAnswerMessageDrawsNoFurtherProblem)
{
    // Before, the wrong-answer message returned into a finished game and drew
    // one more problem onto the emptied board.
    startWithFirstProblem({3, 6});
    tick(59);
    // The hook runs while a message is open; here it delivers the game's last tick while the
    // wrong-answer message is up.
    window.whileMessageOpen = [&](const QString &) { tick(); };

    type("12\r");

    EXPECT_FALSE(window.timer);
    EXPECT_EQ(window.text(DrillText::Edit3), "");
    EXPECT_EQ(window.text(DrillText::AEdit), "");
    EXPECT_EQ(window.messages.last(), "0 richtige Antworten und 1 falsche Antworten");
    // Only the first problem's two draws were taken, so no problem was drawn after the game ended.
    EXPECT_TRUE(random.draws.empty());
}

TEST_F(DrillTest, GameEndingDuringTheEmptyAnswerMessageCountsNoFurtherWrongAnswer)
{
    // Before, closing "Zahl eingeben" after the results counted one more wrong
    // answer than the results had given.
    startWithFirstProblem({3, 6, 0, 0});
    type("11\r");
    tick(59);
    // The last tick again arrives while a message is open, this time the "Zahl eingeben" shown for
    // an empty Enter.
    window.whileMessageOpen = [&](const QString &) { tick(); };

    EXPECT_TRUE(drill.AEditKeyPress(u'\r')); // the empty answer's Enter goes on to the field

    EXPECT_EQ(window.messages, (QStringList{"Zahl eingeben", "1 richtige Antworten und 0 falsche Antworten"}));
    // The empty answer counts nothing, because the game ended before its message closed; the
    // results and the score stay at 1 right and 0 wrong.
    EXPECT_EQ(window.text(DrillText::FaEdit), "0");
    EXPECT_EQ(drill.WrongCount(), 0);
    EXPECT_EQ(window.highScoreShowings, std::vector<qint32>{1});
}

TEST_F(DrillTest, TicksDuringAMessageCountAgainstTheGame)
{
    startWithFirstProblem();
    window.whileMessageOpen = [&](const QString &) { tick(5); };

    // "x" is refused, which opens the digits message. The five seconds that pass while it shows
    // still come off the countdown: 60 − 5 = 55.
    type("x");

    EXPECT_EQ(window.text(DrillText::NochZeit), "55");
    EXPECT_TRUE(window.timer);
}

} // namespace
