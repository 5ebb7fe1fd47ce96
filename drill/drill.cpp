// SPDX-License-Identifier: GPL-3.0-or-later
#include "drill/drill.h"

#include "drill/problemgenerator.h"
#include "highscore/bestliste.h"
#include "scorefile/integertext.h"

#include <QLocale>
#include <utility>

namespace {

constexpr qint32 SecondsPerGame = 60;
constexpr char16_t Enter = 13;
constexpr char16_t Backspace = 8;

} // namespace

QString stopwatchText(std::chrono::milliseconds elapsed, const QString &timeSeparator)
{
    // Rounded to the nearest second: a tick that comes a few milliseconds
    // before its second is due still shows that second.
    const auto seconds = std::chrono::round<std::chrono::seconds>(elapsed).count();
    const auto twoDigits = [](long long v) { return QStringLiteral("%1").arg(v, 2, 10, QChar(u'0')); };
    return twoDigits(seconds / 60 % 60) + timeSeparator + twoDigits(seconds % 60);
}

QString timeSeparator(const QString &timeFormat)
{
    // The separator is what the user sees between the hours and the minutes
    // of the time format: "HH:mm" gives ":", "H.mm" gives ".", and "HH 'h' mm"
    // gives " h ", because text in single quotes is shown without its quotes
    // (two quotes in a row stand for one). The format is read by hand: a
    // regular expression would bring the expression engine into memory at
    // every start for this one look-up.
    const auto isHour = [](QChar c) { return c == u'h' || c == u'H'; };
    QString between;
    bool afterHours = false;
    bool quoted = false;
    for (qsizetype i = 0; i < timeFormat.size(); ++i) {
        const QChar c = timeFormat[i];
        if (c == u'\'') {
            if (i + 1 < timeFormat.size() && timeFormat[i + 1] == u'\'') {
                if (afterHours)
                    between += c;
                ++i;
            } else {
                quoted = !quoted;
            }
            continue;
        }
        if (!quoted && isHour(c)) {
            afterHours = true;
            between.clear();
            continue;
        }
        if (!afterHours)
            continue;
        if (!quoted && c == u'm')
            return between.isEmpty() ? QStringLiteral(":") : between;
        between += c;
    }
    return QStringLiteral(":");
}

QString systemTimeSeparator()
{
    return timeSeparator(QLocale::system().timeFormat(QLocale::ShortFormat));
}

Drill::Drill(DrillWindow &window, RandomSource &random, Clock &clock, QString timeSeparator)
    : window_(window), random_(random), clock_(clock), timeSeparator_(std::move(timeSeparator))
{
}

void Drill::FormActivate()
{
    random_.randomize();
    StartTime_ = clock_.now();
}

void Drill::NextProblem()
{
    window_.focusAnswer();
    const Problem problem = drawProblem(window_.lowerBound(), window_.upperBound(),
                                        window_.operationIndex(), random_);
    if (problem.solution)
        Solution_ = *problem.solution;
    window_.setText(DrillText::Edit3, problem.text());
    window_.setText(DrillText::AEdit, QString());
}

std::optional<QString> Drill::StartmsgClickClick()
{
    if (gameInProgress())
        return std::nullopt;
    const bool untimed = window_.untimed();
    if (untimed)
        StartTime_ = clock_.now();
    SecondsLeft_ = SecondsPerGame;
    window_.setText(DrillText::RiEdit, QStringLiteral("0"));
    RightCount_ = 0;
    window_.setText(DrillText::FaEdit, QStringLiteral("0"));
    WrongCount_ = 0;
    setSettingsEnabled(false);

    QString tableName = QStringLiteral("Zalvento ") + FloatToText(window_.lowerBound(), 1, 0) + u'/'
                        + FloatToText(window_.upperBound(), 1, 0) + u' ' + window_.operationCaption();
    if (untimed)
        tableName += QStringLiteral(" ohne Zeit");

    ++gameNumber_;
    window_.setTimerRunning(true);
    window_.setEnabled(DrillControl::d1, false);
    NextProblem();
    return tableName;
}

bool Drill::AEditKeyPress(QChar key)
{
    if (!gameInProgress())
        return false;
    if (key == Enter) {
        const quint64 game = gameNumber_;
        if (!CheckAnswer())
            return true; // a single-line field takes no line break
        // A game that ended while a message was open draws no further problem.
        if (gameInProgress() && game == gameNumber_)
            NextProblem();
        return false;
    }
    if (key == Backspace || (key >= u'0' && key <= u'9'))
        return true;
    window_.showMessage(DigitsOnly);
    return false;
}

bool Drill::CheckAnswer()
{
    const QString answer = window_.text(DrillText::AEdit);
    bool accepted = true;
    if (answer.isEmpty()) {
        const quint64 game = gameNumber_;
        window_.showMessage(QStringLiteral("Zahl eingeben"));
        // Once the results of a game are out, its counters stay as they were given.
        if (gameInProgress() && game == gameNumber_)
            setCounter(DrillText::FaEdit, ++WrongCount_);
        accepted = false;
    } else if (answerValue(answer) == Solution_) {
        setCounter(DrillText::RiEdit, ++RightCount_);
    } else {
        setCounter(DrillText::FaEdit, ++WrongCount_);
        window_.showMessage(QStringLiteral("Leider falsch, die richtige Antwort ist ")
                            + window_.text(DrillText::Edit3) + QStringLiteral(" = ")
                            + QString::number(Solution_));
    }
    window_.setText(DrillText::AEdit, QString());
    return accepted;
}

void Drill::Timer1Timer()
{
    if (window_.untimed()) {
        window_.setText(DrillText::L3, QStringLiteral("Rechenzeit    ")
                                           + stopwatchText(clock_.now() - StartTime_, timeSeparator_));
    } else {
        --SecondsLeft_;
        window_.setText(DrillText::NochZeit, QString::number(SecondsLeft_));
    }
    window_.processEvents();
    if (SecondsLeft_ > 0)
        return;
    endGame();
}

void Drill::endGame()
{
    window_.setTimerRunning(false);
    window_.showMessage(QString::number(RightCount_) + QStringLiteral(" richtige Antworten und ")
                        + QString::number(WrongCount_) + QStringLiteral(" falsche Antworten"));
    if (const qint32 score = RightCount_ - WrongCount_; score > 0)
        window_.showHighScores(score);
    window_.setEnabled(DrillControl::d1, true);
    setSettingsEnabled(true);
    window_.setText(DrillText::Edit3, QString());
    window_.setText(DrillText::AEdit, QString());
}

void Drill::StopMsgClick()
{
    if (!gameInProgress())
        return;
    SecondsLeft_ = 0;
    setSettingsEnabled(true);
}

void Drill::setCounter(DrillText field, qint32 value)
{
    window_.setText(field, QString::number(value));
}

void Drill::setSettingsEnabled(bool enabled)
{
    window_.setEnabled(DrillControl::UpDown2, enabled);
    window_.setEnabled(DrillControl::UpDown1, enabled);
    window_.setEnabled(DrillControl::RG1, enabled);
    window_.setEnabled(DrillControl::CheckBox1, enabled);
}
