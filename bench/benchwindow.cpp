// SPDX-License-Identifier: GPL-3.0-or-later
#include "benchwindow.h"
#include "testsupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDeadlineTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <stdexcept>

namespace bench {

int solutionOf(const QString &problem)
{
    const QStringList parts = problem.split(u' ', Qt::SkipEmptyParts);
    if (parts.size() != 3 || parts[1].size() != 1)
        throw std::runtime_error("not a problem: " + problem.toStdString());
    const int a = parts[0].toInt();
    const int b = parts[2].toInt();
    switch (parts[1][0].unicode()) {
    case u'+': return a + b;
    case u'-': return a - b;
    // Splits at blanks into operand, one-character sign and operand, so "21 : 3" gives 21 / 3 = 7;
    // any other shape or sign throws.
    case 0x00D7: return a * b;
    case u':': return a / b;
    }
    throw std::runtime_error("unknown operation in " + problem.toStdString());
}

void typeAndEnter(QWidget *widget, const QString &text)
{
    // Each character is sent as the key of its code cut to a char, which suits the digits and
    // minus sign of an answer.
    for (const QChar c : text)
        QTest::keyClick(widget, char(c.unicode()));
    QTest::keyClick(widget, Qt::Key_Return);
}

BenchWindow::BenchWindow()
{
    if (!dir_.isValid())
        throw std::runtime_error("no temporary directory");
    window_.show();
    // Polls for activation for up to ten seconds in 10 ms slices; a window never activated throws
    // instead of being measured unready.
    const QDeadlineTimer deadline(10'000);
    while (!window_.isActiveWindow() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    if (!window_.isActiveWindow())
        throw std::runtime_error("the main window was never activated");
    // One more pass delivers the events that activation itself posted.
    QCoreApplication::processEvents();
}

void BenchWindow::startGame(int operation, bool untimed)
{
    child<QRadioButton>(window_, QStringLiteral("RG1Item%1").arg(operation))->setChecked(true);
    auto *untimedBox = child<QCheckBox>(window_, "CheckBox1");
    // Clicked rather than set, so the window reacts as to a player's click; a box already in the
    // wanted state is left alone.
    if (untimedBox->isChecked() != untimed)
        untimedBox->click();
    child<QPushButton>(window_, "d1")->click();
    QCoreApplication::processEvents();
}

void BenchWindow::answerProblem()
{
    // Reads the problem from its field, solves it and types the answer into the answer field.
    typeAndEnter(child<QLineEdit>(window_, "AEdit"), QString::number(solutionOf(child<QLineEdit>(window_, "Edit3")->text())));
}

void BenchWindow::tick()
{
    // The fake clock moves on before the tick, so the tick's handling sees one more second gone.
    clock_.current += std::chrono::seconds(1);
    ticks_.tick();
}

int BenchWindow::rightAnswers() const
{
    // The count is read back from the field the window shows.
    return child<QLineEdit>(window_, "RiEdit")->text().toInt();
}

int BenchWindow::wrongAnswers() const
{
    return child<QLineEdit>(window_, "FaEdit")->text().toInt();
}

} // namespace bench
