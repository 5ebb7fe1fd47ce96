// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A window for the drill logic without widgets: it holds the settings a test
// chooses and records what the logic does to it.

#include "drill/drillwindow.h"

#include <QStringList>
#include <functional>
#include <map>
#include <utility>
#include <vector>

// Maps operationIndex to a caption; QStringList::value gives an empty QString for an index outside
// 0 to 4, so an out-of-range operation yields an empty caption rather than a crash.
inline const QStringList OperationCaptions{
    QStringLiteral("Addition"), QStringLiteral("Subtraktion"), QStringLiteral("Multiplikation"),
    QStringLiteral("Division"), QStringLiteral("Zufallsoperator")};

class FakeDrillWindow : public DrillWindow {
public:
    // Settings the test chooses before driving the logic: by default a range of 1 to 20, the first
    // operation and a timed drill.
    int lower = 1;
    int upper = 20;
    int operation = 0;
    bool untimedChecked = false;

    // Only the last text and the last enabled state set for each control are kept.
    std::map<DrillText, QString> texts;
    std::map<DrillControl, bool> enabled;
    bool timer = false;
    QStringList messages;
    std::vector<qint32> highScoreShowings; // the new score of each showing
    int answerFocused = 0;
    int eventsProcessed = 0;
    // Runs while a message box is open, as ticks would.
    std::function<void(const QString &)> whileMessageOpen;

    int lowerBound() const override { return lower; }
    int upperBound() const override { return upper; }
    int operationIndex() const override { return operation; }
    QString operationCaption() const override { return OperationCaptions.value(operation); }
    bool untimed() const override { return untimedChecked; }

    void setText(DrillText control, const QString &text) override { texts[control] = text; }
    QString text(DrillText control) const override
    {
        const auto it = texts.find(control);
        // A control whose text was never set reads as an empty QString.
        return it == texts.end() ? QString() : it->second;
    }
    void focusAnswer() override { ++answerFocused; }
    void setEnabled(DrillControl control, bool on) override { enabled[control] = on; }
    void setTimerRunning(bool running) override { timer = running; }
    bool timerRunning() const override { return timer; }
    void showMessage(const QString &text) override
    {
        messages << text;
        // The hook is cleared before it is called, so it runs for one message only; a hook that
        // shows another message does not run itself again, and it may set a new hook.
        if (whileMessageOpen) {
            auto hook = std::exchange(whileMessageOpen, nullptr);
            hook(text);
        }
    }
    void processEvents() override { ++eventsProcessed; }
    void showHighScores(qint32 newScore) override { highScoreShowings.push_back(newScore); }

    // A control that was never set counts as enabled, so only an explicit setEnabled(false) makes
    // this false.
    bool isEnabled(DrillControl control) const
    {
        const auto it = enabled.find(control);
        return it == enabled.end() || it->second;
    }
};
