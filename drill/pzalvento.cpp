// SPDX-License-Identifier: GPL-3.0-or-later
#include "drill/pzalvento.h"

#include "highscore/bestliste.h"
#include "highscore/tbestenliste.h"
#include "shell/accessibleroles.h"
#include "shell/messageboxes.h"
#include "shell/placement.h"
#include "shell/windowplace.h"
#include "ui_pzalvento.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QWindow>

namespace {
constexpr int OperationCount = 5;
}

Tzalvento::Tzalvento(ScoreFile &scoreFile, RandomSource &random, Clock &clock, TickSource &ticks,
                     const QString &timeSeparator, QWidget *parent)
    : QWidget(parent), ui(std::make_unique<Ui::Tzalvento>()), scoreFile_(scoreFile), Timer1(ticks),
      drill_(*this, random, clock, timeSeparator)
{
    useContainerRoles();
    ui->setupUi(this);
    // A fixed single border whose caption bar has only the close button.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint
                   | Qt::MSWindowsFixedSizeDialogHint);

    ui->UpDown1->setAssociate(ui->Edit1);
    ui->UpDown2->setAssociate(ui->Edit2);
    // Every character typed into the answer field passes the drill's filter
    // first; input methods would hand text past it.
    ui->AEdit->installEventFilter(this);
    ui->AEdit->setAttribute(Qt::WA_InputMethodEnabled, false);

    connect(ui->d1, &QPushButton::clicked, this, &Tzalvento::StartmsgClickClick);
    connect(ui->Babbruch, &QPushButton::clicked, this, &Tzalvento::StopMsgClick);
    connect(ui->Bbeste, &QPushButton::clicked, this, &Tzalvento::D3Click);
    // The clock follows the box whoever ticks it: a click, the space bar, or
    // the accessible action that switch access and voice control use.
    connect(ui->CheckBox1, &QCheckBox::toggled, this, &Tzalvento::CheckBox1Click);
    connect(ui->Edit4, &QLineEdit::textChanged, this, &Tzalvento::Edit4Change);
    Timer1.setOnTick([this] { Timer1Timer(); });

    FormCreate();
}

Tzalvento::~Tzalvento()
{
    // The tick source may outlive the window.
    Timer1.stop();
    Timer1.setOnTick({});
}

void Tzalvento::FormCreate()
{
    ui->Edit4->setText(PlayerName);
    TableName = QStringLiteral("Zalvento 1/20 Addition");
}

bool Tzalvento::event(QEvent *event)
{
    // The window opens centred on the screen, frame and all. The window
    // manager's frame is known only once the window is on the screen, so the
    // window is centred without it first and again as soon as it is known.
    if (event->type() == QEvent::Show && centring_ == Centring::Pending) {
        centring_ = centreOnScreen() ? Centring::Done : Centring::WithoutFrame;
    } else if ((event->type() == QEvent::Move || event->type() == QEvent::WindowActivate)
               && centring_ == Centring::WithoutFrame && windowHandle()
               && !windowHandle()->frameMargins().isNull()) {
        centreOnScreen();
        centring_ = Centring::Done;
    }
    // The activation actions run once, at the first activation after start-up;
    // coming back from a message box or another program does not repeat them.
    if (event->type() == QEvent::WindowActivate && !activated_) {
        activated_ = true;
        FormActivate();
    }
    return QWidget::event(event);
}

bool Tzalvento::centreOnScreen()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen)
        return true;
    const QMargins margins = windowFrameMargins(*this);
    placeFrame(*this, centredFrame(size().grownBy(margins), screen->availableGeometry()), margins);
    return !margins.isNull();
}

void Tzalvento::FormActivate()
{
    guarded([&] {
        drill_.FormActivate();
        ui->UpDown2->setEnabled(true);
        ui->UpDown1->setEnabled(true);
        ui->RG1->setEnabled(true);
        operationItem(0)->setChecked(true);
        ui->AEdit->setFocus();
    });
}

void Tzalvento::StartmsgClickClick()
{
    guarded([&] {
        if (const std::optional<QString> tableName = drill_.StartmsgClickClick())
            TableName = *tableName;
    });
}

void Tzalvento::StopMsgClick()
{
    guarded([&] { drill_.StopMsgClick(); });
}

void Tzalvento::Timer1Timer()
{
    guarded([&] { drill_.Timer1Timer(); });
}

void Tzalvento::D3Click()
{
    guarded([&] { showHighScores(0); });
}

void Tzalvento::CheckBox1Click()
{
    const bool untimed = ui->CheckBox1->isChecked();
    ui->NochZeit->setVisible(!untimed);
    ui->L3->setText(untimed ? QStringLiteral("Rechenzeit") : QStringLiteral("verbleibende Zeit"));
}

void Tzalvento::Edit4Change(const QString &text)
{
    PlayerName = text;
}

bool Tzalvento::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == ui->AEdit && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        // Both Enter keys confirm the answer, whatever text the platform gives them.
        if (isEnterKey(key->key()))
            return !AEditKeyPress(QString(QChar(13)));
        // Tab moves the focus; editing keys (arrows, Home, Delete) are the
        // field's own. Delete brings the character U+007F on X11, yet it types
        // nothing, so it never meets the character filter.
        if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab || key->key() == Qt::Key_Delete
            || key->text().isEmpty())
            return QWidget::eventFilter(watched, event);
        if (!AEditKeyPress(key->text()))
            return true;
    }
    return QWidget::eventFilter(watched, event);
}

bool Tzalvento::AEditKeyPress(const QString &characters)
{
    bool receives = false;
    guarded([&] {
        if (characters.size() == 1) {
            receives = drill_.AEditKeyPress(characters.front());
            return;
        }
        // A key that yields several characters: each is judged on its own.
        for (const QChar c : characters)
            if (drill_.AEditKeyPress(c))
                ui->AEdit->insert(QString(c));
    });
    return receives;
}

int Tzalvento::lowerBound() const
{
    return ui->UpDown1->position();
}

int Tzalvento::upperBound() const
{
    return ui->UpDown2->position();
}

QRadioButton *Tzalvento::operationItem(int index) const
{
    const std::array<QRadioButton *, OperationCount> items{ui->RG1Item0, ui->RG1Item1, ui->RG1Item2,
                                                           ui->RG1Item3, ui->RG1Item4};
    return index >= 0 && index < OperationCount ? items[std::size_t(index)] : nullptr;
}

int Tzalvento::operationIndex() const
{
    for (int i = 0; i < OperationCount; ++i)
        if (operationItem(i)->isChecked())
            return i;
    return -1;
}

QString Tzalvento::operationCaption() const
{
    const QRadioButton *item = operationItem(operationIndex());
    return item ? item->text() : QString();
}

bool Tzalvento::untimed() const
{
    return ui->CheckBox1->isChecked();
}

QWidget *Tzalvento::textControl(DrillText control) const
{
    switch (control) {
    case DrillText::Edit3: return ui->Edit3;
    case DrillText::AEdit: return ui->AEdit;
    case DrillText::NochZeit: return ui->NochZeit;
    case DrillText::L3: return ui->L3;
    case DrillText::RiEdit: return ui->RiEdit;
    case DrillText::FaEdit: return ui->FaEdit;
    }
    return nullptr;
}

void Tzalvento::setText(DrillText control, const QString &text)
{
    QWidget *widget = textControl(control);
    if (auto *edit = qobject_cast<QLineEdit *>(widget))
        edit->setText(text);
    else if (auto *label = qobject_cast<QLabel *>(widget))
        label->setText(text);
    if (control == DrillText::Edit3)
        announceProblem(text.trimmed());
}

void Tzalvento::announceProblem(const QString &problem)
{
    // The player listens in the answer field. The problem becomes its
    // description, which a screen reader speaks whenever the field takes the
    // focus; and the notice, shown anew for each problem, has a screen reader
    // speak it at once while the focus stays where it is.
    ui->AEdit->setAccessibleDescription(problem);
    ui->problemNotice->hide();
    ui->problemNotice->setAccessibleName(problem);
    ui->problemNotice->setVisible(!problem.isEmpty());
}

QString Tzalvento::text(DrillText control) const
{
    QWidget *widget = textControl(control);
    if (auto *edit = qobject_cast<QLineEdit *>(widget))
        return edit->text();
    if (auto *label = qobject_cast<QLabel *>(widget))
        return label->text();
    return {};
}

void Tzalvento::focusAnswer()
{
    ui->AEdit->setFocus();
}

void Tzalvento::setEnabled(DrillControl control, bool enabled)
{
    switch (control) {
    case DrillControl::d1: ui->d1->setEnabled(enabled); break;
    case DrillControl::UpDown1: ui->UpDown1->setEnabled(enabled); break;
    case DrillControl::UpDown2: ui->UpDown2->setEnabled(enabled); break;
    case DrillControl::RG1: ui->RG1->setEnabled(enabled); break;
    case DrillControl::CheckBox1: ui->CheckBox1->setEnabled(enabled); break;
    }
}

void Tzalvento::setTimerRunning(bool running)
{
    if (running)
        Timer1.start();
    else
        Timer1.stop();
}

bool Tzalvento::timerRunning() const
{
    return Timer1.isActive();
}

void Tzalvento::showMessage(const QString &text)
{
    showMessageBox(text);
}

void Tzalvento::processEvents()
{
    QCoreApplication::processEvents();
}

void Tzalvento::showHighScores(qint32 newScore)
{
    // The high-score window takes the score from NewScore; once the showing
    // is over, none is waiting.
    NewScore = newScore;
    // A game can end while the list that "Bestenliste" opened is still on
    // show. That window holds this game's table; a second window on it would
    // save the new entry, and the first would then overwrite it with its older
    // copy when it is closed. So the score goes into the open window instead.
    if (showing_) {
        showing_->FormActivate();
    } else {
        auto *window = new TBestenliste(scoreFile_, this);
        Bestenliste = window;
        showing_ = window;
        window->exec();
        showing_ = nullptr;
        // Released once the events that are already waiting have been handled.
        window->deleteLater();
    }
    NewScore = 0;
}
