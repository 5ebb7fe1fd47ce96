// SPDX-License-Identifier: GPL-3.0-or-later
#include "drill/updown.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

std::optional<int> typedPosition(const QString &text, int minimum, int maximum)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok, 10);
    if (!ok || value < minimum || value > maximum)
        return std::nullopt;
    return value;
}

TUpDown::TUpDown(QWidget *parent)
    : QWidget(parent), up_(new QToolButton(this)), down_(new QToolButton(this))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (auto [button, arrow, delta] : {std::tuple{up_, Qt::UpArrow, 1}, std::tuple{down_, Qt::DownArrow, -1}}) {
        button->setArrowType(arrow);
        button->setAutoRepeat(true);
        button->setFocusPolicy(Qt::NoFocus);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        layout->addWidget(button);
        connect(button, &QToolButton::clicked, this, [this, delta = delta] { step(delta); });
    }
    setFocusPolicy(Qt::NoFocus);
}

void TUpDown::setMinimum(int value)
{
    minimum_ = value;
    setPosition(position_);
}

void TUpDown::setMaximum(int value)
{
    maximum_ = value;
    setPosition(position_);
}

void TUpDown::setPosition(int value)
{
    const int clamped = std::clamp(value, minimum_, std::max(minimum_, maximum_));
    const bool changed = clamped != position_;
    position_ = clamped;
    showPosition();
    if (changed)
        emit positionChanged(position_);
}

void TUpDown::setAssociate(QLineEdit *edit)
{
    if (associate_)
        associate_->removeEventFilter(this);
    associate_ = edit;
    if (!edit)
        return;
    edit->installEventFilter(this);
    connect(edit, &QLineEdit::textEdited, this, &TUpDown::takeTypedText);
    connect(edit, &QLineEdit::editingFinished, this, &TUpDown::showPosition);
    showPosition();
}

void TUpDown::step(int delta)
{
    if (isEnabled())
        setPosition(position_ + delta);
}

void TUpDown::showPosition()
{
    const QString text = QString::number(position_);
    if (associate_ && associate_->text() != text)
        associate_->setText(text);
}

void TUpDown::takeTypedText(const QString &text)
{
    // Typing moves the position but leaves the text as typed, so the player
    // can go on typing; the field shows the position again on leaving.
    if (const auto typed = typedPosition(text, minimum_, maximum_); typed && *typed != position_) {
        position_ = *typed;
        emit positionChanged(position_);
    }
}

bool TUpDown::eventFilter(QObject *watched, QEvent *event)
{
    // The arrow keys in the field work the buttons, while they are enabled.
    // The event's type is checked first: a field that is being destroyed
    // still sends events, and is by then no longer a line edit to compare.
    if (event->type() == QEvent::KeyPress && watched == associate_) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if ((key->key() == Qt::Key_Up || key->key() == Qt::Key_Down) && key->modifiers() == Qt::NoModifier) {
            step(key->key() == Qt::Key_Up ? 1 : -1);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
