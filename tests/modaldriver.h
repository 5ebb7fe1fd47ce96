#pragma once
// Answers the modal windows that a test's actions open, one after another, as
// a player would: each step sees the newest modal window, may look at it, and
// closes it (for a message box, by a key press). What every box said is kept.

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <deque>
#include <functional>

class ModalDriver : public QObject {
public:
    using Step = std::function<void(QWidget *modal)>;

    ModalDriver()
    {
        poll_.setInterval(0);
        connect(&poll_, &QTimer::timeout, this, [this] { Poll(); });
        poll_.start();
    }

    ~ModalDriver() override { poll_.stop(); }

    // The next modal window is handled by this step.
    void Then(Step step) { steps_.push_back(std::move(step)); }

    // The next modal window is a message box: remember it and press a key.
    void ThenPress(Qt::Key key = Qt::Key_Return)
    {
        Then([key](QWidget *modal) { QTest::keyClick(modal, key); });
    }

    bool Done() const { return steps_.empty(); }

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
    void Poll()
    {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal || modal == last_)
            return;
        last_ = modal;
        if (auto *box = qobject_cast<QMessageBox *>(modal)) {
            Box seen{box->text(), box->windowTitle(), box->icon(), {}, {}};
            for (QAbstractButton *button : box->buttons())
                seen.buttons << button->text();
            if (box->defaultButton())
                seen.defaultButton = box->defaultButton()->text();
            boxes.push_back(seen);
        }
        if (steps_.empty()) {
            ++unexpected;
            QTest::keyClick(modal, Qt::Key_Escape);
            return;
        }
        Step step = std::move(steps_.front());
        steps_.pop_front();
        step(modal);
    }

    QTimer poll_;
    std::deque<Step> steps_;
    QPointer<QWidget> last_;
};
