// SPDX-License-Identifier: GPL-3.0-or-later
#include "highscore/messageboxes.h"

#include "highscore/apperror.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

namespace {

const QString Caption = QStringLiteral("Zalvento");

// The boxes have no parent window: a dialog without one is centred on the
// screen rather than on the window that asked, and is application-modal.
int RunCentred(QMessageBox &box)
{
    box.setWindowTitle(Caption);
    // Plain text, so markup characters in a message are shown as they stand.
    box.setTextFormat(Qt::PlainText);
    // Callers ignore this result and ask the box which button was clicked.
    return box.exec();
}

} // namespace

void ShowMessageBox(const QString &text)
{
    QMessageBox box(QMessageBox::NoIcon, Caption, text);
    // The one button is both default and escape button, so Enter and Esc both dismiss the box.
    QPushButton *ok = box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
    box.setDefaultButton(ok);
    box.setEscapeButton(ok);
    RunCentred(box);
}

bool AskYesNo(const QString &text)
{
    QMessageBox box(QMessageBox::NoIcon, Caption, text);
    QPushButton *yes = box.addButton(QStringLiteral("Ja"), QMessageBox::YesRole);
    QPushButton *no = box.addButton(QStringLiteral("Nein"), QMessageBox::NoRole);
    box.setDefaultButton(yes);
    // Enter gives "Ja" and Esc gives "Nein", so dismissing the box never counts as agreement.
    box.setEscapeButton(no);
    yes->setFocus();
    RunCentred(box);
    // True only when "Ja" was the button clicked.
    return box.clickedButton() == yes;
}

void ShowApplicationError(const QString &text)
{
    // Critical icon, with the text passed through ErrorMessageText.
    QMessageBox box(QMessageBox::Critical, Caption, ErrorMessageText(text));
    QPushButton *ok = box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
    box.setDefaultButton(ok);
    box.setEscapeButton(ok);
    RunCentred(box);
}

void ShowApplicationError(const std::exception &error)
{
    // An AppError shows its own Text; any other exception shows what() decoded as local 8-bit
    // text.
    if (const auto *appError = dynamic_cast<const AppError *>(&error))
        ShowApplicationError(appError->Text());
    else
        ShowApplicationError(QString::fromLocal8Bit(error.what()));
}
