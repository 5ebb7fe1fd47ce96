// SPDX-License-Identifier: GPL-3.0-or-later
#include "highscore/tbestenliste.h"

#include "highscore/bestliste.h"
#include "shell/accessibleroles.h"
#include "shell/messageboxes.h"
#include "shell/placement.h"
#include "shell/windowplace.h"
#include "ui_bestliste.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QStyledItemDelegate>
#include <QTextBlock>
#include <QTextCursor>
#include <QWindow>

QPointer<TBestenliste> Bestenliste;

namespace {

// Every row of the list and of the rank column is this high, so that the rank
// numbers stand beside their lines.
constexpr int RowHeight = 16;
// The list's tab stops, in dialog units: a quarter of the font's average
// character width each.
constexpr int TabStopDialogUnits = 60;

// Draws the score lines with tab stops every 60 dialog units, so that the
// date and the name of every line stand in columns.
class TabStopDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        const QString text = opt.text;
        opt.text.clear();
        const QWidget *widget = opt.widget;
        QStyle *style = widget ? widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);

        const QRect textRect = style->subElementRect(QStyle::SE_ItemViewItemText, &opt, widget);
        QTextOption textOption(Qt::AlignLeft | Qt::AlignVCenter);
        textOption.setWrapMode(QTextOption::NoWrap);
        textOption.setTabStopDistance(tabStop(opt.fontMetrics));
        painter->save();
        painter->setFont(opt.font);
        const bool selected = opt.state & QStyle::State_Selected;
        painter->setPen(opt.palette.color(QPalette::Normal, selected && !drawsLightSelection(*style)
                                                                ? QPalette::HighlightedText
                                                                : QPalette::Text));
        painter->drawText(textRect, text, textOption);
        painter->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        return {QStyledItemDelegate::sizeHint(option, index).width(), RowHeight};
    }

private:
    // Windows' own style draws a selected line as Windows does, on a light
    // shade of the list's background, and writes it in the list's text
    // colour: the highlighted-text colour (white) would not show on it.
    static bool drawsLightSelection(const QStyle &style)
    {
        return style.name().compare(QLatin1String("windowsvista"), Qt::CaseInsensitive) == 0;
    }

    static qreal tabStop(const QFontMetrics &metrics)
    {
        return metrics.averageCharWidth() * TabStopDialogUnits / 4.0;
    }
};

} // namespace

TBestenliste::TBestenliste(ScoreFile &file, QWidget *parent, FormBuilding building)
    : QDialog(parent), table_(*this, file)
{
    if (building == FormBuilding::AtOnce)
        buildForm();
    FormCreate();
}

TBestenliste::~TBestenliste() = default;

void TBestenliste::setVisible(bool visible)
{
    if (visible) {
        buildForm();
        if (!isVisible())
            placeOnScreen();
    }
    QDialog::setVisible(visible);
}

void TBestenliste::placeOnScreen()
{
    // The window opens at 561,4 on the screen that holds the main window, and
    // moves only as far as it must to stand whole on that screen.
    constexpr QPoint DesignedPlace(561, 4);
    const QScreen *screen = mainWindowScreen();
    if (!screen)
        return;
    const QMargins margins = windowFrameMargins(*this);
    placeFrame(*this, frameInside(DesignedPlace, size().grownBy(margins), screen->availableGeometry()), margins);
}

Ui::TBestenliste &TBestenliste::form() const
{
    // Making the controls changes nothing that can be seen or read through
    // this window: they show what the window already holds.
    const_cast<TBestenliste *>(this)->buildForm();
    return *ui;
}

void TBestenliste::buildForm()
{
    if (ui)
        return;
    ui = std::make_unique<Ui::TBestenliste>();
    useContainerRoles();
    ui->setupUi(this);
    // A small caption bar with only the close button, and a fixed size.
    setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint
                   | Qt::MSWindowsFixedSizeDialogHint);
    ui->M2->setShortcuts({QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)});

    ui->LB1->setItemDelegate(new TabStopDelegate(ui->LB1));
    ui->Memo1->document()->setDocumentMargin(0);
    ui->Memo1->installEventFilter(this);
    for (QTextBlock block = ui->Memo1->document()->begin(); block.isValid(); block = block.next()) {
        QTextCursor cursor(block);
        QTextBlockFormat format = block.blockFormat();
        format.setLineHeight(RowHeight, QTextBlockFormat::FixedHeight);
        cursor.setBlockFormat(format);
    }

    connect(ui->Button1, &QPushButton::clicked, this, &TBestenliste::D2Click);
    connect(ui->Button2, &QPushButton::clicked, this, &TBestenliste::D1Click);
    connect(ui->Button3, &QPushButton::clicked, this, &TBestenliste::D3Click);
    connect(ui->M1, &QAction::triggered, this, &TBestenliste::D1Click);
    connect(ui->M2, &QAction::triggered, this, &TBestenliste::D1Click);
    connect(ui->Edit1, &QLineEdit::textChanged, this, &TBestenliste::Edit1Change);

    if (!unbuilt_.heading.isNull())
        ui->P4->setText(unbuilt_.heading);
    ui->LB1->addItems(unbuilt_.lines);
    unbuilt_ = {};
}

void TBestenliste::FormCreate()
{
    TableName = ScoreTable::tableNameOrDefault(TableName);
    guarded([&] { table_.load(TableName); });
}

void TBestenliste::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (activated_)
        return;
    activated_ = true;
    windowHandle()->installEventFilter(this);
    ui->P1->setFocus();
    FormActivate();
}

void TBestenliste::FormActivate()
{
    guarded([&] { table_.enterScore(NewScore, PlayerName); });
}

void TBestenliste::D1Click()
{
    // A failed write is shown over the window, which stays open with the
    // entry once the message has been dismissed: closing it again tries again.
    guarded([&] {
        // The score is used up also when the file cannot be written.
        NewScore = 0;
        table_.saveAndClose(TableName);
    });
    if (closeRequested_)
        accept();
}

void TBestenliste::D2Click()
{
    guarded([&] { table_.clear(); });
}

void TBestenliste::D3Click()
{
    guarded([&] { PlayerName = table_.AdoptName(); });
}

void TBestenliste::Edit1Change(const QString &text)
{
    PlayerName = text;
}

void TBestenliste::contextMenuEvent(QContextMenuEvent *event)
{
    ui->PM1->popup(event->globalPos());
}

bool TBestenliste::eventFilter(QObject *watched, QEvent *event)
{
    // A right click on the list only opens the menu. It is taken where the
    // window system hands it to the window: the list would take it as a click
    // on the line under the pointer, so that the highlight left the new
    // entry, and Qt would give the list the focus before the list saw it.
    if (ui && watched == windowHandle()
        && (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonRelease
            || event->type() == QEvent::MouseButtonDblClick)) {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() == Qt::RightButton && childAt(mouse->position().toPoint()) == ui->LB1->viewport()) {
            if (event->type() == QEvent::MouseButtonPress)
                ui->PM1->popup(mouse->globalPosition().toPoint());
            return true;
        }
    }
    // The rank column is editable text and would claim Enter for a line
    // break; Enter is Schließen wherever the focus is, so the column leaves
    // it to the window's shortcut.
    if (ui && watched == ui->Memo1 && event->type() == QEvent::ShortcutOverride) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (isEnterKey(key->key()) && (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
            event->ignore();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

int TBestenliste::lineCount() const
{
    return ui ? ui->LB1->count() : int(unbuilt_.lines.size());
}

QString TBestenliste::line(int index) const
{
    return ui ? ui->LB1->item(index)->text() : unbuilt_.lines.at(index);
}

void TBestenliste::insertLine(int index, const QString &line)
{
    if (ui)
        ui->LB1->insertItem(index, line);
    else
        unbuilt_.lines.insert(index, line);
}

void TBestenliste::removeLine(int index)
{
    if (!ui) {
        unbuilt_.lines.removeAt(index);
        return;
    }
    // Qt would hand the selection of a removed line on to its neighbour, so
    // that another player's line lit up; a removed line takes its selection
    // along instead.
    const bool selected = ui->LB1->item(index)->isSelected();
    delete ui->LB1->takeItem(index);
    if (selected)
        ui->LB1->setCurrentRow(-1);
}

void TBestenliste::clearLines()
{
    if (ui)
        ui->LB1->clear();
    else
        unbuilt_.lines.clear();
}

void TBestenliste::selectLine(int index)
{
    form().LB1->setCurrentRow(index);
    // The showing starts with the focus on the button bar, not in the list:
    // so the bar describes the entry just made, and a screen reader speaks
    // its rank, score, date and name as the window opens.
    QStringList pieces = ui->LB1->item(index)->text().split(QLatin1Char('\t'));
    for (QString &piece : pieces)
        piece = piece.trimmed();
    pieces.removeAll(QString());
    ui->P1->setAccessibleDescription(QStringLiteral("Neuer Eintrag auf Rang %1: %2")
                                         .arg(index + 1)
                                         .arg(pieces.join(QStringLiteral(", "))));
}

void TBestenliste::setHeading(const QString &text)
{
    if (ui)
        ui->P4->setText(text);
    else
        unbuilt_.heading = text;
}

void TBestenliste::setNameText(const QString &text)
{
    form().Edit1->setText(text);
}

QString TBestenliste::nameText() const
{
    return form().Edit1->text();
}

bool TBestenliste::bestOnly() const
{
    return form().CB1->isChecked();
}

bool TBestenliste::confirmClear()
{
    return askYesNo(QStringLiteral("Wirklich löschen?"));
}

void TBestenliste::closeWindow()
{
    closeRequested_ = true;
}
