// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/messageboxes.h"

#include "scorefile/apperror.h"
#include "shell/placement.h"
#include "shell/windowplace.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>

namespace {

const QString Caption = QStringLiteral("Zalvento");

// A box that centres itself, frame and all, on the screen that holds the main
// window. Qt places a dialog before it is shown, when a message box does not
// know its size yet, and with a guessed frame; so the box moves itself once
// its size is final, just before it appears.
class CentredBox : public QMessageBox {
public:
    CentredBox(Icon icon, const QString &text) : QMessageBox(icon, Caption, text) {}

protected:
    void showEvent(QShowEvent *event) override
    {
        QMessageBox::showEvent(event); // lays the box out at its final size
        const QScreen *screen = mainWindowScreen();
        if (!screen)
            return;
        const QMargins margins = windowFrameMargins(*this);
        placeFrame(*this, centredFrame(size().grownBy(margins), screen->availableGeometry()), margins);
    }
};

// The boxes have no parent window: they are application-modal and stand on
// the centre of the main window's screen, not over the window that asked.
int runCentred(QMessageBox &box)
{
    box.setWindowTitle(Caption);
    box.setTextFormat(Qt::PlainText);
    return box.exec();
}

} // namespace

void showMessageBox(const QString &text)
{
    CentredBox box(QMessageBox::NoIcon, text);
    QPushButton *ok = box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
    box.setDefaultButton(ok);
    box.setEscapeButton(ok);
    runCentred(box);
}

bool askYesNo(const QString &text)
{
    CentredBox box(QMessageBox::NoIcon, text);
    QPushButton *yes = box.addButton(QStringLiteral("Ja"), QMessageBox::YesRole);
    QPushButton *no = box.addButton(QStringLiteral("Nein"), QMessageBox::NoRole);
    box.setDefaultButton(yes);
    box.setEscapeButton(no);
    yes->setFocus();
    runCentred(box);
    return box.clickedButton() == yes;
}

void showApplicationError(const QString &text)
{
    CentredBox box(QMessageBox::Critical, errorMessageText(text));
    QPushButton *ok = box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
    box.setDefaultButton(ok);
    box.setEscapeButton(ok);
    runCentred(box);
}

void showApplicationError(const std::exception &error)
{
    if (const auto *appError = dynamic_cast<const AppError *>(&error))
        showApplicationError(appError->text());
    else
        showApplicationError(QString::fromLocal8Bit(error.what()));
}
