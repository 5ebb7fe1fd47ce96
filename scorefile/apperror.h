// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Failures that the user is told about travel as AppError, carrying the German
// text to show; the application's one error handler shows it.

#include <QString>
#include <stdexcept>

class AppError : public std::runtime_error {
public:
    explicit AppError(const QString &text) : std::runtime_error(text.toStdString()), text_(text) {}
    const QString &text() const { return text_; }

private:
    QString text_;
};

// The text as the error handler shows it: a full stop is appended when the
// text is not empty and its last character's code is above that of ".", so
// nothing is added after ".", ")", "!" or a blank.
QString errorMessageText(const QString &text);
