// SPDX-License-Identifier: GPL-3.0-or-later
// Both windows under dark colour schemes: every control that shows text keeps
// the background its form gives it and text that stands out from it, as the
// player sees it on the screen.
#include "highscore/bestliste.h"
#include "highscore/tbestenliste.h"
#include "scorefile/scorefile.h"
#include "testsupport.h"
#include "windowfixture.h"

#include <QAbstractButton>
#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QStyleFactory>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextCursor>
#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

namespace {

using ::PrintTo;

// A colour scheme as its palette's colours, in the order of QPalette's roles
// (WindowText, Button, Light, Midlight, Dark, Mid, Text, BrightText,
// ButtonText, Base, Window, Shadow, Highlight, HighlightedText, Link,
// LinkVisited, AlternateBase, NoRole, ToolTipBase, ToolTipText,
// PlaceholderText), for the active, inactive and disabled groups.
using Colours = std::array<const char *, 21>;

struct Scheme {
    const char *name;
    Colours active;
    Colours inactive;
    Colours disabled;
};

void PrintTo(const Scheme &scheme, std::ostream *os) { *os << scheme.name; }

// qt6ct's "darker" scheme, as qt6ct hands it to the program.
constexpr Colours DarkerActive{"#ffffff", "#424245", "#979797", "#5e5c5b", "#302f2e", "#4a4947", "#ffffff",
                               "#ffffff", "#ffffff", "#3d3d3d", "#222020", "#e7e4e0", "#12608a", "#f9f9f9",
                               "#0986d3", "#a70b06", "#5c5b5a", "#ffffff", "#3f3f36", "#ffffff", "#ffffff"};
constexpr Colours DarkerDisabled{"#808080", "#424245", "#979797", "#5e5c5b", "#302f2e", "#4a4947", "#808080",
                                 "#ffffff", "#808080", "#3d3d3d", "#222020", "#e7e4e0", "#12608a", "#808080",
                                 "#0986d3", "#a70b06", "#5c5b5a", "#ffffff", "#3f3f36", "#ffffff", "#ffffff"};
// GNOME's Adwaita:dark, as Qt's GTK 3 platform theme hands it to the program.
constexpr Colours AdwaitaDarkActive{"#f0f0f0", "#323232", "#4b4b4b", "#2a2a2a", "#212121", "#262626", "#f0f0f0",
                                    "#4b4b4b", "#f0f0f0", "#242424", "#323232", "#191919", "#308cc6", "#f0f0f0",
                                    "#308cc6", "#ff00ff", "#2b2b2b", "#000000", "#ffffdc", "#000000", "#f0f0f0"};
constexpr Colours AdwaitaDarkDisabled{"#828282", "#323232", "#4b4b4b", "#2a2a2a", "#bebebe", "#262626",
                                      "#828282", "#4b4b4b", "#828282", "#323232", "#323232", "#252525",
                                      "#919191", "#f0f0f0", "#308cc6", "#ff00ff", "#2b2b2b", "#000000",
                                      "#ffffdc", "#000000", "#f0f0f0"};

const Scheme Schemes[] = {{"Qt6ctDarker", DarkerActive, DarkerActive, DarkerDisabled},
                          {"AdwaitaDark", AdwaitaDarkActive, AdwaitaDarkActive, AdwaitaDarkDisabled}};

QPalette paletteOf(const Scheme &scheme)
{
    QPalette palette;
    const std::pair<QPalette::ColorGroup, const Colours *> groups[] = {
        {QPalette::Active, &scheme.active}, {QPalette::Inactive, &scheme.inactive},
        {QPalette::Disabled, &scheme.disabled}};
    for (const auto &[group, colours] : groups)
        for (std::size_t role = 0; role < colours->size(); ++role)
            palette.setColor(group, QPalette::ColorRole(role), QColor(QLatin1String((*colours)[role])));
    return palette;
}

// The scheme is the whole application's, as a platform theme sets it, with
// the style that both themes use.
class SchemeGuard {
public:
    explicit SchemeGuard(const Scheme &scheme)
    {
        QApplication::setStyle(QStringLiteral("Fusion"));
        QApplication::setPalette(paletteOf(scheme));
    }
    ~SchemeGuard() { QApplication::setPalette(QPalette()); }
};

// WCAG 2's relative luminance of a colour and the contrast ratio of two.
double luminance(QRgb colour)
{
    const auto linear = [](int channel) {
        const double c = channel / 255.0;
        return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(qRed(colour)) + 0.7152 * linear(qGreen(colour)) + 0.0722 * linear(qBlue(colour));
}

double contrast(QRgb a, QRgb b)
{
    const double first = luminance(a);
    const double second = luminance(b);
    return (std::max(first, second) + 0.05) / (std::min(first, second) + 0.05);
}

// WCAG AA for ordinary text.
constexpr double LeastContrast = 4.5;

// One text on show: where it stands in the window, and how to read and
// replace it.
struct ShownText {
    QString name;
    QRect place;
    std::function<QString()> get;
    std::function<void(const QString &)> set;
};

// The text with every character but blanks and line breaks made a blank:
// the control keeps its layout, and only the letters go.
QString blanked(QString text)
{
    for (QChar &c : text)
        if (!c.isSpace())
            c = QLatin1Char(' ');
    return text;
}

void setBlockTexts(QPlainTextEdit *edit, const QStringList &texts)
{
    int index = 0;
    for (QTextBlock block = edit->document()->begin(); block.isValid(); block = block.next(), ++index) {
        QTextCursor cursor(block);
        cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
        cursor.insertText(texts.value(index));
    }
}

QStringList blockTexts(QPlainTextEdit *edit)
{
    QStringList texts;
    for (QTextBlock block = edit->document()->begin(); block.isValid(); block = block.next())
        texts << block.text();
    return texts;
}

ShownText lineOf(QWidget &window, QListWidget *list, int row, const QString &name)
{
    QListWidgetItem *item = list->item(row);
    const QRect rect = list->visualItemRect(item);
    return {name, QRect(list->viewport()->mapTo(&window, rect.topLeft()), rect.size()),
            [item] { return item->text(); }, [item](const QString &text) { item->setText(text); }};
}

// Every enabled control on show in the window that shows a text, each line
// of a list apart.
std::vector<ShownText> textsShownIn(QWidget &window)
{
    std::vector<ShownText> texts;
    for (QWidget *control : window.findChildren<QWidget *>()) {
        if (!control->isVisibleTo(&window) || !control->isEnabled() || control->isWindow())
            continue;
        ShownText shown{control->objectName(), QRect(control->mapTo(&window, QPoint()), control->size()), {}, {}};
        if (auto *label = qobject_cast<QLabel *>(control)) {
            shown.get = [label] { return label->text(); };
            shown.set = [label](const QString &text) { label->setText(text); };
        } else if (auto *edit = qobject_cast<QLineEdit *>(control)) {
            shown.get = [edit] { return edit->text(); };
            shown.set = [edit](const QString &text) { edit->setText(text); };
        } else if (auto *button = qobject_cast<QAbstractButton *>(control)) {
            shown.get = [button] { return button->text(); };
            shown.set = [button](const QString &text) { button->setText(text); };
        } else if (auto *group = qobject_cast<QGroupBox *>(control)) {
            shown.get = [group] { return group->title(); };
            shown.set = [group](const QString &text) { group->setTitle(text); };
        } else if (auto *memo = qobject_cast<QPlainTextEdit *>(control)) {
            shown.get = [memo] { return blockTexts(memo).join(QLatin1Char('\n')); };
            shown.set = [memo](const QString &text) { setBlockTexts(memo, text.split(QLatin1Char('\n'))); };
        } else if (auto *list = qobject_cast<QListWidget *>(control)) {
            for (int row = 0; row < list->count(); ++row)
                if (list->item(row)->isSelected())
                    texts.push_back(lineOf(window, list, row, control->objectName() + " selected line"));
            for (int row = 0; row < list->count(); ++row)
                if (!list->item(row)->isSelected()) {
                    texts.push_back(lineOf(window, list, row, control->objectName() + " line"));
                    break;
                }
            continue;
        } else {
            continue;
        }
        if (!shown.get().trimmed().isEmpty())
            texts.push_back(shown);
    }
    return texts;
}

// What the player sees of one text: whether any of it shows at all, its
// contrast (the strongest between a pixel of the text and the background
// under it), and the background it stands on.
struct Seen {
    bool shows = false;
    double contrast = 1;
    QRgb background = 0;
};

Seen look(QWidget &window, const ShownText &text)
{
    const QString shown = text.get();
    const QImage with = window.grab(text.place).toImage().convertToFormat(QImage::Format_RGB32);
    text.set(blanked(shown));
    const QImage without = window.grab(text.place).toImage().convertToFormat(QImage::Format_RGB32);
    text.set(shown);

    Seen seen;
    QRect letters;
    for (int y = 0; y < with.height(); ++y)
        for (int x = 0; x < with.width(); ++x) {
            const QRgb letter = with.pixel(x, y);
            const QRgb under = without.pixel(x, y);
            if (letter == under)
                continue;
            seen.shows = true;
            seen.contrast = std::max(seen.contrast, contrast(letter, under));
            letters |= QRect(x, y, 1, 1);
        }
    // The background is the colour that most of the text's box shows without the text.
    std::map<QRgb, int> counts;
    for (int y = letters.top(); y <= letters.bottom(); ++y)
        for (int x = letters.left(); x <= letters.right(); ++x)
            ++counts[without.pixel(x, y)];
    if (!counts.empty())
        seen.background = std::max_element(counts.begin(), counts.end(), [](const auto &a, const auto &b) {
                              return a.second < b.second;
                          })->first;
    return seen;
}

constexpr QRgb White = 0xffffffff;
constexpr QRgb Grey = 0xfff0f0f0;
constexpr QRgb Blue = 0xff0000ff;

// The backgrounds that the forms give the controls; the rest follow the
// scheme (buttons, the selected line) or the style (the radio group's tinted
// inside).
using Backgrounds = std::map<QString, QRgb>;

// The main window: the white window, the grey settings column and its panel.
const Backgrounds MainWindowBackgrounds = {
    {"L2", White}, {"L1", White}, {"Edit3", Grey}, {"NochZeit", White}, {"RiEdit", White},
    {"FaEdit", White}, {"S2", Grey}, {"S5", Grey}, {"S4", Grey}, {"RG1", Grey}, {"L3", Grey},
    {"S8", Grey}, {"S7", Grey}, {"CheckBox1", Grey}, {"L4", Grey}, {"L5", Grey}};

// The high-score window: the grey heading and name bar, the blue rank column,
// the white list.
const Backgrounds HighScoreWindowBackgrounds = {
    {"P4", Grey}, {"Memo1", Blue}, {"LB1 line", White}, {"CB1", Grey}, {"L1", Grey}};

QString colourName(QRgb colour)
{
    return QColor(colour).name();
}

void expectReadable(QWidget &window, const Backgrounds &designedBackgrounds, const QStringList &mustShow)
{
    QStringList checked;
    for (const ShownText &text : textsShownIn(window)) {
        const Seen seen = look(window, text);
        checked << text.name;
        if (!seen.shows) {
            ADD_FAILURE() << text.name.toStdString() << ": its text " << text.get().toStdString()
                          << " does not show at all";
            continue;
        }
        EXPECT_GE(seen.contrast, LeastContrast)
            << text.name.toStdString() << ": " << text.get().toStdString() << " stands out only "
            << seen.contrast << ":1 from " << colourName(seen.background).toStdString();
        const auto designed = designedBackgrounds.find(text.name);
        if (designed != designedBackgrounds.end()) {
            EXPECT_EQ(colourName(seen.background), colourName(designed->second))
                << text.name.toStdString() << ": not on its designed background";
        }
    }
    for (const QString &name : mustShow)
        EXPECT_TRUE(checked.contains(name)) << name.toStdString() << " was not looked at";
}

// Whether the window is the active one or stands behind another window (a
// message box, another program): a window that is not active paints with the
// inactive colours of its palette.
struct Activation {
    const char *name;
    bool active;
};

const Activation Activations[] = {{"Active", true}, {"BehindAnotherWindow", false}};

using SchemeAndActivation = std::tuple<Scheme, Activation>;

std::string schemeAndActivationName(const ::testing::TestParamInfo<SchemeAndActivation> &info)
{
    return std::string(std::get<0>(info.param).name) + std::get<1>(info.param).name;
}

// Makes `window` the active one, or shows another window in front of it and
// makes that one active; the window in front stays for the life of the result.
std::unique_ptr<QWidget> activateOrCover(QWidget &window, const Activation &activation)
{
    std::unique_ptr<QWidget> front;
    if (!activation.active) {
        front = std::make_unique<QWidget>();
        front->show();
    }
    QWidget &activeOne = front ? *front : window;
    activeOne.activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&activeOne));
    EXPECT_EQ(window.isActiveWindow(), activation.active) << "the window is not " << activation.name;
    return front;
}

class DarkSchemeMainWindowTest : public MainWindowTest, public ::testing::WithParamInterface<SchemeAndActivation> {
protected:
    void SetUp() override
    {
        scheme_.emplace(std::get<0>(GetParam()));
        MainWindowTest::SetUp();
    }
    void TearDown() override
    {
        MainWindowTest::TearDown();
        scheme_.reset();
    }

private:
    std::optional<SchemeGuard> scheme_;
};

TEST_P(DarkSchemeMainWindowTest, EveryTextStandsOutFromItsDesignedBackground)
{
    // Before, the forms fixed the backgrounds but left the text colours to the
    // scheme: the problem was white on the grey field, the counters and "="
    // white on white, the settings column's labels white on grey.
    edit("Edit3")->setText(QString::fromUtf8("12 × 7"));
    edit("AEdit")->setText(QStringLiteral("84"));
    edit("Edit4")->setText(QStringLiteral("Anna"));
    const auto front = activateOrCover(*window, std::get<1>(GetParam()));
    expectReadable(*window, MainWindowBackgrounds, {"Edit3", "L1", "AEdit", "NochZeit", "RiEdit", "FaEdit", "L3", "S8", "S7",
                             "CheckBox1", "RG1", "RG1Item0", "S2", "S5", "Edit1", "L4", "L5", "Edit4", "d1"});
}

INSTANTIATE_TEST_SUITE_P(Schemes, DarkSchemeMainWindowTest,
                         ::testing::Combine(::testing::ValuesIn(Schemes), ::testing::ValuesIn(Activations)),
                         schemeAndActivationName);

class DarkSchemeHighScoreWindowTest : public ::testing::TestWithParam<SchemeAndActivation> {};

TEST_P(DarkSchemeHighScoreWindowTest, EveryTextStandsOutFromItsDesignedBackground)
{
    // Before, the list and the name field took the scheme's dark field colour
    // instead of the white that the window is designed with.
    const SchemeGuard scheme(std::get<0>(GetParam()));
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ScoreFile file(dir.path());
    TableName = QStringLiteral("Zalvento 1/20 Addition");
    PlayerName = QStringLiteral("Dora");
    file.write(TableName, {QStringLiteral(" 0030\t01.02.2020\tAnna"), QStringLiteral(" 0010\t03.02.2020\tCem")});
    NewScore = 20;
    TBestenliste window(file);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    {
        const auto front = activateOrCover(window, std::get<1>(GetParam()));
        expectReadable(window, HighScoreWindowBackgrounds, {"P4", "Memo1", "LB1 selected line", "LB1 line", "CB1", "L1",
                                                            "Edit1", "Button1", "Button2", "Button3"});
    }
    window.reject();
    NewScore = 0;
}

INSTANTIATE_TEST_SUITE_P(Schemes, DarkSchemeHighScoreWindowTest,
                         ::testing::Combine(::testing::ValuesIn(Schemes), ::testing::ValuesIn(Activations)),
                         schemeAndActivationName);

TEST(WindowsStyleHighScoreWindow, NewEntryStandsOutFromTheSelectionWindowsDraws)
{
    // Before, the new entry's line was drawn in the highlighted-text colour,
    // white, on the selection that Windows' own style draws: a light shade of
    // the list's white. The player saw an empty line where the entry stood.
    // The style is Windows' own, which only the Windows build has.
    if (!QStyleFactory::keys().contains(QStringLiteral("windowsvista"), Qt::CaseInsensitive))
        GTEST_SKIP() << "Windows' own style is not here";
    QApplication::setStyle(QStringLiteral("windowsvista"));
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ScoreFile file(dir.path());
    TableName = QStringLiteral("Zalvento 1/20 Addition");
    PlayerName = QStringLiteral("Dora");
    file.write(TableName, {QStringLiteral(" 0030\t01.02.2020\tAnna")});
    NewScore = 20;
    {
        TBestenliste window(file);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        expectReadable(window, HighScoreWindowBackgrounds, {"LB1 selected line", "LB1 line"});
        window.reject();
    }
    NewScore = 0;
    QApplication::setStyle(QStringLiteral("Fusion"));
}

} // namespace
