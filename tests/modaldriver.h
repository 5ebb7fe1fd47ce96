// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Answers the modal windows that a test's actions open, one after another, as
// a player would: each step sees the newest modal window, may look at it, and
// closes it (for a message box, by a key press). What every box said is kept.

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <deque>
#include <functional>
#include <gtest/gtest.h>

class ModalDriver : public QObject {
public:
    using Step = std::function<void(QWidget *modal)>;

    ModalDriver()
    {
        poll_.setInterval(0);
        connect(&poll_, &QTimer::timeout, this, [this] { poll(); });
        poll_.start();
    }

    ~ModalDriver() override { poll_.stop(); }

    // The next modal window is handled by this step.
    void then(Step step) { steps_.push_back(std::move(step)); }

    // The next modal window is a message box: remember it and press a key.
    void thenPress(Qt::Key key = Qt::Key_Return)
    {
        then([key](QWidget *modal) { press(modal, key); });
    }

    // Presses a key in a window, as the player would once it has the focus:
    // a window's shortcuts only answer while it is the active window, and a
    // box that closed over it hands the activation back only in a real
    // window system.
    static void press(QWidget *window, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        window->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(window)) << "the window never became active";
        QTest::keyClick(window, key, modifiers);
    }

    bool done() const { return steps_.empty(); }

    struct Box {
        QString text;
        QString title;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        QStringList buttons;
        QString defaultButton;
    };
    std::vector<Box> boxes; // every message box seen, in order
    int unexpected = 0;     // modal windows for which no step was left

private:
    void poll()
    {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal || seen(modal))
            return;
        seen_.push_back(modal);
        if (auto *box = qobject_cast<QMessageBox *>(modal)) {
            Box seen{box->text(), box->windowTitle(), box->icon(), {}, {}};
            for (QAbstractButton *button : box->buttons())
                seen.buttons << button->text();
            if (box->defaultButton())
                seen.defaultButton = box->defaultButton()->text();
            boxes.push_back(seen);
        }
        Step step = [this](QWidget *unexpectedModal) {
            ++unexpected;
            press(unexpectedModal, Qt::Key_Escape);
        };
        if (!steps_.empty()) {
            step = std::move(steps_.front());
            steps_.pop_front();
        }
        // The step runs after this timer slot has returned: a timer does not
        // fire again while its own slot runs, and a step may well open the
        // next modal window, which the driver must then see.
        QMetaObject::invokeMethod(
            this, [step = std::move(step), modal = QPointer<QWidget>(modal)] {
                if (modal)
                    step(modal);
            },
            Qt::QueuedConnection);
    }

    QTimer poll_;
    std::deque<Step> steps_;
    bool seen(QWidget *modal) const
    {
        return std::any_of(seen_.begin(), seen_.end(), [modal](const QPointer<QWidget> &w) { return w == modal; });
    }

    // Every modal window handled so far: one that comes back to the top after
    // a box over it has closed is not new.
    std::vector<QPointer<QWidget>> seen_;
};
