// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Spin buttons that stand beside their own edit field, as the bounds have
// them: the buttons move a position within a range and show it in the field;
// the field stays editable even while the buttons are disabled.

#include <QPointer>
#include <QWidget>
#include <optional>

class QLineEdit;
class QToolButton;

class TUpDown : public QWidget {
    Q_OBJECT
    Q_PROPERTY(int minimum READ minimum WRITE setMinimum)
    Q_PROPERTY(int maximum READ maximum WRITE setMaximum)
    Q_PROPERTY(int position READ position WRITE setPosition)

public:
    explicit TUpDown(QWidget *parent = nullptr);

    int minimum() const { return minimum_; }
    int maximum() const { return maximum_; }
    int position() const { return position_; }
    void setMinimum(int value);
    void setMaximum(int value);
    // Clamps to the range and shows the position in the attached field.
    void setPosition(int value);

    // The field that shows the position and into which it can be typed.
    void setAssociate(QLineEdit *edit);

signals:
    void positionChanged(int position);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void step(int delta);
    void showPosition();
    void takeTypedText(const QString &text);

    int minimum_ = 0;
    int maximum_ = 100;
    int position_ = 0;
    QToolButton *up_;
    QToolButton *down_;
    QPointer<QLineEdit> associate_;
};

// The position that typed text asks for: a whole number within the range, or
// none, which leaves the position as it was.
std::optional<int> typedPosition(const QString &text, int minimum, int maximum);
