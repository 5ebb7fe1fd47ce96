// SPDX-License-Identifier: GPL-3.0-or-later
#include "scorefile/apperror.h"
#include "testsupport.h"

#include <gtest/gtest.h>

namespace {

using ::PrintTo;

// One row of the table: the case's name, the text given to errorMessageText, and the text the
// player is expected to see.
struct TextCase {
    const char *name;
    const char *text;
    const char *shown;
};

class ErrorText : public ::testing::TestWithParam<TextCase> {};

TEST_P(ErrorText, GetsAFullStopAfterCharactersAboveIt)
{
    EXPECT_EQ(errorMessageText(QString::fromUtf8(GetParam().text)), QString::fromUtf8(GetParam().shown));
}

// The table expects a full stop after a last letter, umlaut, quote-free word or slash, and none
// after an empty text or a last full stop, parenthesis, exclamation mark, blank or hyphen.
INSTANTIATE_TEST_SUITE_P(
    Table, ErrorText,
    ::testing::Values(
        TextCase{"Empty", "", ""},
        TextCase{"WriteError", "In /tmp/zurmspiele.ini kann nicht geschrieben werden",
                 "In /tmp/zurmspiele.ini kann nicht geschrieben werden."},
        TextCase{"Quote", "'x' ist kein gültiger Integerwert", "'x' ist kein gültiger Integerwert."},
        TextCase{"FullStop", "Fertig.", "Fertig."},
        TextCase{"Parenthesis", "Listenindex überschreitet das Maximum (3)",
                 "Listenindex überschreitet das Maximum (3)"},
        TextCase{"Exclamation", "Halt!", "Halt!"},
        TextCase{"Blank", "Halt ", "Halt "},
        TextCase{"Hyphen", "a-", "a-"},
        TextCase{"Slash", "a/", "a/."},
        TextCase{"Umlaut", "Größe ä", "Größe ä."}),
    CaseName);

} // namespace
