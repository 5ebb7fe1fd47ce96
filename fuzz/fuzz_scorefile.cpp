// SPDX-License-Identifier: GPL-3.0-or-later
// Feeds arbitrary bytes to the score file's reading as a file's content, and
// checks what must hold for any file: nothing crashes, Windows-1252 comes back
// byte for byte, a table written into the file reads back as written, and the
// other sections read as before.
#include "scorefile/inifile.h"
#include "scorefile/integertext.h"
#include "scorefile/scorefile.h"
#include "scorefile/windows1252.h"

#include <cstdint>
#include <cstdlib>

namespace {

void check(bool holds)
{
    if (!holds)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));

    const QString text = decodeWindows1252(bytes);
    check(encodeWindows1252(text) == bytes);
    scanInteger(text);
    if (const auto value = textToInteger(text))
        check(textToInteger(QString::number(*value)) == value);

    const QString table = QStringLiteral("Zalvento 1/20 Addition");
    const IniText ini(bytes);
    const ScoreFile::Table read = ScoreFile::readFrom(ini, table);
    check(read.lines.size() == ScoreFile::Ranks);
    if (!ini.writable())
        return 0;

    QStringList keys;
    QStringList values;
    for (int rank = 1; rank <= ScoreFile::Ranks; ++rank) {
        keys.append(QString::number(rank));
        values.append(rank == 1 ? scoreLine(42, u"19.06.2005\tJürgen") : QString());
    }
    const QStringList otherKeys{QStringLiteral("1"), QStringLiteral("x")};
    const QStringList otherBefore = ini.values(u"A", otherKeys);

    const auto written = ini.withValues(table, keys, values);
    const IniText again(written ? written->joined() : bytes);
    const ScoreFile::Table reread = ScoreFile::readFrom(again, table);
    check(reread.lines.front() == values.front());
    check(reread.scores.front() == 42);
    for (int r = 1; r < ScoreFile::Ranks; ++r)
        check(reread.lines[r] == scoreLine(0, {}) && reread.scores[r] == 0);
    check(again.values(u"A", otherKeys) == otherBefore);
    // Written once, the table is in place: writing it again changes nothing.
    check(!again.withValues(table, keys, values).has_value());
    return 0;
}
