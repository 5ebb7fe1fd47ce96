// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The real main window on the offscreen platform, with a score file in a
// directory of its own, draws a test chooses, and a clock that stands still.

#include "drill/pzalvento.h"
#include "fakeclock.h"
#include "fakerandom.h"
#include "faketicks.h"
#include "highscore/bestliste.h"
#include "modaldriver.h"
#include "scorefile/scorefile.h"
#include "testsupport.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        NewScore = 0;
        PlayerName.clear();
        TableName.clear();
        ASSERT_TRUE(dir.isValid());
        window = std::make_unique<Tzalvento>(file, random, clock, ticks, QStringLiteral(":"));
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }

    void TearDown() override
    {
        window.reset();
        EXPECT_EQ(modals.unexpected, 0) << "a modal window that the test did not expect";
        EXPECT_TRUE(modals.done()) << "a modal window that the test expected did not come";
    }

    template <class T>
    T *child(const QString &name) const
    {
        return ::child<T>(*window, name);
    }
    QLineEdit *edit(const QString &name) const { return child<QLineEdit>(name); }
    QPushButton *pushButton(const QString &name) const { return child<QPushButton>(name); }

    void click(QAbstractButton *button) { QTest::mouseClick(button, Qt::LeftButton); }

    // Types characters one key at a time, also those beyond ASCII.
    static void type(QWidget *widget, const QString &text)
    {
        for (const QChar c : text) {
            if (c.unicode() < 0x80)
                QTest::keyClick(widget, char(c.unicode()));
            else
                QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
        }
    }

    // Types into a field as a player does: everything in it is replaced.
    void typeInto(QLineEdit *edit, const QString &text)
    {
        edit->setFocus();
        edit->selectAll();
        type(edit, text);
    }

    void setBounds(int lower, int upper)
    {
        typeInto(edit("Edit1"), QString::number(lower));
        typeInto(edit("Edit2"), QString::number(upper));
        edit("AEdit")->setFocus(); // leaving the bound fields
    }

    // Clicks the item's round button, which takes the click whatever the
    // caption's width.
    void chooseOperation(int index)
    {
        auto *item = child<QRadioButton>(QStringLiteral("RG1Item%1").arg(index));
        QTest::mouseClick(item, Qt::LeftButton, {}, QPoint(8, item->height() / 2));
    }

    // Types the answer into the answer field and confirms it with Enter.
    void answer(const QString &text)
    {
        QLineEdit *answer = edit("AEdit");
        QTest::keyClicks(answer, text);
        QTest::keyClick(answer, Qt::Key_Return);
    }

    void tick(int times = 1)
    {
        for (int i = 0; i < times; ++i)
            ticks.tick();
    }

    QStringList boxTexts() const
    {
        QStringList texts;
        for (const auto &box : modals.boxes)
            texts << box.text;
        return texts;
    }

    QByteArray scoreFileBytes() const { return fileBytes(file.path()); }

    ModalDriver modals;
    QTemporaryDir dir;
    ScoreFile file{dir.path()};
    FixedRandom random;
    FakeClock clock;
    // The ticks are the test's to give.
    HandTicks ticks;
    std::unique_ptr<Tzalvento> window;
};
