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
    int LowerBound() const override;
    int UpperBound() const override;
    int OperationIndex() const override;
    QString OperationCaption() const override;
    bool Untimed() const override;
    void SetText(DrillText control, const QString &text) override;
    QString Text(DrillText control) const override;
    void FocusAnswer() override;
    void SetEnabled(DrillControl control, bool enabled) override;
    void SetTimerRunning(bool running) override;
    bool TimerRunning() const override;
    void ShowMessage(const QString &text) override;
    void ProcessEvents() override;
    void ShowHighScores(qint32 newScore) override;

    QWidget *TextControl(DrillText control) const;
    QRadioButton *OperationItem(int index) const;

    std::unique_ptr<Ui::Tzalvento> ui;
    ScoreFile &scoreFile_;
    TickSource &Timer1;
    Drill drill_;
    bool activated_ = false;
    // The high-score window while one is showing.
    QPointer<TBestenliste> showing_;
};
