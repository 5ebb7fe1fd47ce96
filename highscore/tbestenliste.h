// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The high-score window: one score table of 20 ranks under its name, shown
// modally. A new window is made for every showing; it loads its table when it
// is created and enters NewScore once, when its showing begins.

#include "highscore/scoretable.h"

#include <QDialog>
#include <QPointer>
#include <QStringList>
#include <memory>

namespace Ui {
class TBestenliste;
}
class ScoreFile;

class TBestenliste : public QDialog, private ScoreTableView {
    Q_OBJECT

public:
    // When the form's controls are made: at once, or when the window is first
    // shown. The window that start-up makes is never shown, so it keeps the
    // loaded table as plain text and makes no controls at all.
    enum class FormBuilding { AtOnce, WhenShown };

    // Loads the table named TableName, which becomes "Zalvento" when no game
    // has named one yet; a bad stored score is reported by the
    // application's error handler, and the window is still made.
    explicit TBestenliste(ScoreFile &file, QWidget *parent = nullptr,
                          FormBuilding building = FormBuilding::AtOnce);
    ~TBestenliste() override;

    void setVisible(bool visible) override;

    // Enters NewScore into the table on show. The showing's own start does
    // this once; the main window calls it when a game ends while this window
    // is already open on the game's table.
    void FormActivate();

protected:
    void showEvent(QShowEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildForm();
    void placeOnScreen();
    // The form, made first if it is not there yet.
    Ui::TBestenliste &form() const;
    void FormCreate();
    void D1Click(); // Schließen, Enter, Esc: save and close
    void D2Click(); // Löschen
    void D3Click(); // Spielername übernehmen
    void Edit1Change(const QString &text);

    // ScoreTableView
    int lineCount() const override;
    QString line(int index) const override;
    void insertLine(int index, const QString &line) override;
    void removeLine(int index) override;
    void clearLines() override;
    void selectLine(int index) override;
    void setHeading(const QString &text) override;
    void setNameText(const QString &text) override;
    QString nameText() const override;
    bool bestOnly() const override;
    bool confirmClear() override;
    void closeWindow() override;

    std::unique_ptr<Ui::TBestenliste> ui;
    // What Load gave the window while its form was not yet made.
    struct Unbuilt {
        QString heading;
        QStringList lines;
    } unbuilt_;
    ScoreTable table_;
    bool activated_ = false;
    bool closeRequested_ = false;
};

// The window of the current or last showing; at start-up the hidden one.
extern QPointer<TBestenliste> Bestenliste;
