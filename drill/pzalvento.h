// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The main window: settings on the left, the problem and the answer in large
// type on the right. It provides the drill's window operations and forwards
// its events to the drill logic and to the high-score list.

#include "drill/clock.h"
#include "drill/drill.h"
#include "drill/drillwindow.h"
#include "drill/ticksource.h"

#include <QPointer>
#include <QWidget>
#include <memory>

namespace Ui {
class Tzalvento;
}
class QRadioButton;
class ScoreFile;
class TBestenliste;

class Tzalvento : public QWidget, private DrillWindow {
    Q_OBJECT

public:
    // The stopwatch joins minutes and seconds with `timeSeparator`; a game
    // runs while `ticks` is active, and each of its ticks is a second of play.
    Tzalvento(ScoreFile &scoreFile, RandomSource &random, Clock &clock, TickSource &ticks,
              const QString &timeSeparator, QWidget *parent = nullptr);
    ~Tzalvento() override;

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void StartmsgClickClick();
    void StopMsgClick();
    void Timer1Timer();
    void D3Click();         // Bestenliste
    void CheckBox1Click();
    void FormCreate();
    void FormActivate();
    void Edit4Change(const QString &text);
    // Returns whether the answer field receives the key's characters.
    bool AEditKeyPress(const QString &characters);

    // DrillWindow
    int lowerBound() const override;
    int upperBound() const override;
    int operationIndex() const override;
    QString operationCaption() const override;
    bool untimed() const override;
    void setText(DrillText control, const QString &text) override;
    QString text(DrillText control) const override;
    void focusAnswer() override;
    void setEnabled(DrillControl control, bool enabled) override;
    void setTimerRunning(bool running) override;
    bool timerRunning() const override;
    void showMessage(const QString &text) override;
    void processEvents() override;
    void showHighScores(qint32 newScore) override;

    // Centres the window's frame on the primary screen; false while the
    // frame is not known yet.
    bool centreOnScreen();
    QWidget *textControl(DrillText control) const;
    void announceProblem(const QString &problem);
    QRadioButton *operationItem(int index) const;

    std::unique_ptr<Ui::Tzalvento> ui;
    ScoreFile &scoreFile_;
    TickSource &Timer1;
    Drill drill_;
    bool activated_ = false;
    // Whether the window stands centred yet, and whether with its frame.
    enum class Centring { Pending, WithoutFrame, Done } centring_ = Centring::Pending;
    // The high-score window while one is showing.
    QPointer<TBestenliste> showing_;
};
