// SPDX-License-Identifier: GPL-3.0-or-later
#include "scorefile/inifile.h"

#include "scorefile/windows1252.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <utility>
#include <vector>

namespace {

constexpr std::string_view Utf8Mark = "\xEF\xBB\xBF";
constexpr std::string_view Utf16LEMark = "\xFF\xFE";
constexpr std::string_view Utf16BEMark = "\xFE\xFF";
constexpr char LineBreak[] = "\r\n";

bool isBreak(char c)
{
    return c == '\r' || c == '\n';
}

// The white space that Windows trims off lines, names and values.
bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\x1A' || isBreak(c);
}

std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && isBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

std::string_view view(const QByteArray &bytes)
{
    return {bytes.constData(), std::size_t(bytes.size())};
}

// One line of the text, by offsets into it.
struct Line {
    std::size_t begin = 0;
    std::size_t end = 0;  // where the line's content ends and its break starts
    std::size_t next = 0; // where the next line starts, after the whole run of CR and LF
};

// Where the line from `begin` ends: at its first CR or LF, or at the end of
// the text. memchr finds a byte many times faster than a loop over the bytes,
// but searching the whole rest of the text for CR and then for LF would read
// to the end of a file without CRs for every line; so both are searched for a
// stretch at a time, and no byte is read more than twice.
std::size_t lineEnd(std::string_view text, std::size_t begin)
{
    constexpr std::size_t Stretch = 128;
    for (std::size_t at = begin; at < text.size(); at += Stretch) {
        const char *const from = text.data() + at;
        const std::size_t length = std::min(Stretch, text.size() - at);
        const auto *cr = static_cast<const char *>(std::memchr(from, '\r', length));
        const auto *lf = static_cast<const char *>(std::memchr(from, '\n', cr ? std::size_t(cr - from) : length));
        if (const char *end = lf ? lf : cr)
            return std::size_t(end - text.data());
    }
    return text.size();
}

Line lineAt(std::string_view text, std::size_t begin)
{
    Line line{begin, lineEnd(text, begin), begin};
    line.next = line.end;
    while (line.next < text.size() && isBreak(text[line.next]))
        ++line.next;
    return line;
}

// Where text goes that is to follow `line` on a line of its own: after the
// line's own break (CRLF, LF or CR), so that a run of blank lines stays
// behind the new text.
std::size_t afterBreak(std::string_view text, const Line &line)
{
    if (line.end == text.size())
        return line.end;
    if (text[line.end] == '\r' && line.end + 1 < text.size() && text[line.end + 1] == '\n')
        return line.end + 2;
    return line.end + 1;
}

// The name of a section header, or nothing when the trimmed line is none.
std::optional<std::string_view> headerName(std::string_view trimmedLine)
{
    if (trimmedLine.empty() || trimmedLine.front() != '[')
        return std::nullopt;
    const std::size_t close = trimmedLine.rfind(']');
    if (close == std::string_view::npos)
        return std::nullopt;
    return trimmed(trimmedLine.substr(1, close - 1));
}

struct Header {
    Line line;
    std::string_view name;
};

// The first section header at or after `from` whose name could be the one
// sought. Only a "[" that starts a line can start a header, so the search
// jumps from one "[" to the next instead of taking every line apart; and a
// header whose name starts right after its "[" with a byte that `mayStartName`
// rules out is passed over without finding its line: a file with many other
// sections is read at the speed of a byte search.
template <typename MayStartName>
std::optional<Header> nextHeader(std::string_view text, std::size_t from, const MayStartName &mayStartName)
{
    while (from < text.size()) {
        const void *found = std::memchr(text.data() + from, '[', text.size() - from);
        if (!found)
            return std::nullopt;
        const std::size_t at = std::size_t(static_cast<const char *>(found) - text.data());
        if (at + 1 < text.size() && !isBlank(text[at + 1]) && !mayStartName(text[at + 1])) {
            from = at + 1;
            continue;
        }
        std::size_t start = at;
        while (start > 0 && isBlank(text[start - 1]) && !isBreak(text[start - 1]))
            --start;
        if (start > 0 && !isBreak(text[start - 1])) {
            from = at + 1;
            continue;
        }
        const Line line = lineAt(text, start);
        if (const auto name = headerName(trimmed(text.substr(line.begin, line.end - line.begin))))
            return Header{line, *name};
        from = line.end;
    }
    return std::nullopt;
}

struct KeyLine {
    Line line;
    std::size_t nameEnd = 0;                 // just after the key's name
    std::optional<std::size_t> valueBegin;   // just after the "=", if the line has one
};

// Where a section and its keys stand in the text.
struct Located {
    std::optional<Header> header;
    std::vector<std::optional<KeyLine>> keys;
    // Where missing keys (or the missing section) go.
    std::size_t insertAt = 0;
};

QString sanitized(QStringView text)
{
    QString clean = text.toString();
    for (QChar &c : clean) {
        if (c == u'\r' || c == u'\n' || c == u'\0')
            c = u' ';
    }
    return clean;
}

// Calls `take` with each code point of UTF-16 `units`; a lone surrogate
// comes as U+FFFD and makes the result false.
template <typename Take>
bool forEachCodePoint(std::string_view units, bool littleEndian, const Take &take)
{
    const std::size_t count = units.size() / 2;
    const auto unitAt = [&](std::size_t i) {
        const auto first = static_cast<unsigned char>(units[2 * i]);
        const auto second = static_cast<unsigned char>(units[2 * i + 1]);
        return littleEndian ? char32_t(first | second << 8) : char32_t(first << 8 | second);
    };
    bool whole = true;
    for (std::size_t i = 0; i < count; ++i) {
        char32_t code = unitAt(i);
        if (code >= 0xD800 && code <= 0xDFFF) {
            const char32_t low = i + 1 < count ? unitAt(i + 1) : 0;
            if (code <= 0xDBFF && low >= 0xDC00 && low <= 0xDFFF) {
                code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                ++i;
            } else {
                code = 0xFFFD;
                whole = false;
            }
        }
        take(code);
    }
    return whole;
}

// The UTF-8 form of UTF-16 text, made straight from the file's bytes into one
// buffer of the exact size: going through a QString would hold a file near
// the size limit several times over. `whole` tells whether every surrogate
// was paired.
QByteArray utf16ToUtf8(std::string_view units, bool littleEndian, bool &whole)
{
    qsizetype size = 0;
    whole = forEachCodePoint(units, littleEndian, [&](char32_t code) {
        size += code < 0x80 ? 1 : code < 0x800 ? 2 : code < 0x10000 ? 3 : 4;
    });
    QByteArray out(size, Qt::Uninitialized);
    char *to = out.data();
    forEachCodePoint(units, littleEndian, [&](char32_t code) {
        if (code < 0x80) {
            *to++ = char(code);
        } else if (code < 0x800) {
            *to++ = char(0xC0 | code >> 6);
            *to++ = char(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            *to++ = char(0xE0 | code >> 12);
            *to++ = char(0x80 | (code >> 6 & 0x3F));
            *to++ = char(0x80 | (code & 0x3F));
        } else {
            *to++ = char(0xF0 | code >> 18);
            *to++ = char(0x80 | (code >> 12 & 0x3F));
            *to++ = char(0x80 | (code >> 6 & 0x3F));
            *to++ = char(0x80 | (code & 0x3F));
        }
    });
    return out;
}

// Calls `take` with each code point of the UTF-8 text in `pieces`, which came
// from Utf16ToUtf8 and from QString::toUtf8 and so is valid, and each piece
// whole.
template <typename Take>
void forEachCodePoint(const std::vector<QByteArrayView> &pieces, const Take &take)
{
    for (const QByteArrayView piece : pieces) {
        const auto *at = reinterpret_cast<const unsigned char *>(piece.data());
        const auto *const end = at + piece.size();
        while (at < end) {
            const unsigned char lead = *at++;
            if (lead < 0x80) {
                take(char32_t(lead));
                continue;
            }
            const int more = lead < 0xE0 ? 1 : lead < 0xF0 ? 2 : 3;
            char32_t code = lead & (0x3F >> more);
            for (int k = 0; k < more && at < end; ++k)
                code = code << 6 | (*at++ & 0x3F);
            take(code);
        }
    }
}

// The UTF-16 bytes, with the byte-order mark, of the UTF-8 text in `pieces`,
// made in one buffer of the exact size without joining the pieces first.
QByteArray utf8ToUtf16(const std::vector<QByteArrayView> &pieces, bool littleEndian)
{
    qsizetype units = 0;
    forEachCodePoint(pieces, [&](char32_t code) { units += code >= 0x10000 ? 2 : 1; });
    QByteArray out(2 + 2 * units, Qt::Uninitialized);
    char *to = out.data();
    const auto put = [&](char32_t unit) {
        const char low = char(unit & 0xFF);
        const char high = char(unit >> 8);
        *to++ = littleEndian ? low : high;
        *to++ = littleEndian ? high : low;
    };
    put(0xFEFF);
    forEachCodePoint(pieces, [&](char32_t code) {
        if (code >= 0x10000) {
            put(0xD800 + ((code - 0x10000) >> 10));
            put(0xDC00 + ((code - 0x10000) & 0x3FF));
        } else {
            put(code);
        }
    });
    return out;
}

} // namespace

IniText::IniText(QByteArray fileBytes)
{
    const std::string_view bytes = view(fileBytes);
    if (bytes.starts_with(Utf8Mark)) {
        encoding_ = Encoding::Utf8;
        body_ = fileBytes.sliced(qsizetype(Utf8Mark.size()));
    } else if (bytes.starts_with(Utf16LEMark) || bytes.starts_with(Utf16BEMark)) {
        encoding_ = bytes.starts_with(Utf16LEMark) ? Encoding::Utf16LE : Encoding::Utf16BE;
        const std::string_view units = bytes.substr(2);
        bool whole = false;
        body_ = utf16ToUtf8(units, encoding_ == Encoding::Utf16LE, whole);
        // An odd byte or a lone surrogate would not survive the way back.
        writable_ = whole && units.size() % 2 == 0;
    } else {
        body_ = std::move(fileBytes);
    }
}

QString IniText::decode(QByteArrayView bytes) const
{
    return encoding_ == Encoding::Windows1252 ? decodeWindows1252(bytes) : QString::fromUtf8(bytes);
}

QByteArray IniText::encode(QStringView text) const
{
    return encoding_ == Encoding::Windows1252 ? encodeWindows1252(text) : text.toUtf8();
}

QByteArray IniText::sectionName(QStringView section) const
{
    const QByteArray encoded = encode(sanitized(section));
    const std::string_view name = trimmed(view(encoded));
    return QByteArray(name.data(), qsizetype(name.size()));
}

bool IniText::sameName(QByteArrayView stored, QByteArrayView wanted) const
{
    // Windows compares names as C strings, so a stored name ends at its first
    // NUL: "2\0z" is key "2" there, and must be here too, or a save would leave
    // a stale rank that a Windows program still reads.
    stored = stored.first(std::find(stored.begin(), stored.end(), '\0') - stored.begin());
    if (encoding_ != Encoding::Windows1252)
        return QString::fromUtf8(stored).compare(QString::fromUtf8(wanted), Qt::CaseInsensitive) == 0;
    return std::equal(stored.begin(), stored.end(), wanted.begin(), wanted.end(), [](char a, char b) {
        return foldCaseWindows1252(static_cast<unsigned char>(a))
               == foldCaseWindows1252(static_cast<unsigned char>(b));
    });
}

bool IniText::mayStartSameName(char storedFirst, QByteArrayView wanted) const
{
    if (wanted.isEmpty())
        return true;
    const auto stored = static_cast<unsigned char>(storedFirst);
    const auto first = static_cast<unsigned char>(wanted.front());
    if (encoding_ == Encoding::Windows1252)
        return foldCaseWindows1252(stored) == foldCaseWindows1252(first);
    // In UTF-8 a few other letters match ASCII ones without regard to case
    // (the Kelvin sign matches "k"), so only two ASCII bytes can rule a name out.
    if (stored >= 0x80 || first >= 0x80)
        return true;
    return QChar::toLower(char16_t(stored)) == QChar::toLower(char16_t(first));
}

namespace {

QByteArrayView byteView(std::string_view text)
{
    return QByteArrayView(text.data(), qsizetype(text.size()));
}

// The header of the first section named `section`.
template <typename SameName, typename MayStartName>
std::optional<Header> findSection(std::string_view text, QByteArrayView section, const SameName &sameName,
                                  const MayStartName &mayStartSection)
{
    std::size_t from = 0;
    while (auto header = nextHeader(text, from, mayStartSection)) {
        if (sameName(byteView(header->name), section))
            return header;
        from = header->line.end;
    }
    return std::nullopt;
}

bool anyName(char /*first*/)
{
    return true;
}

// Finds the first section named `section` and in it the first line of each
// of `keys` (all in the file's encoding), in one pass over the text.
template <typename SameName, typename MayStartName>
Located locate(std::string_view text, QByteArrayView section, const std::vector<QByteArray> &keys,
               const SameName &sameName, const MayStartName &mayStartSection)
{
    Located located;
    located.keys.resize(keys.size());
    located.insertAt = text.size();
    located.header = findSection(text, section, sameName, mayStartSection);
    if (!located.header)
        return located;

    Line lastKey = located.header->line;
    for (std::size_t at = located.header->line.next; at < text.size();) {
        const Line line = lineAt(text, at);
        at = line.next;
        const std::string_view content = trimmed(text.substr(line.begin, line.end - line.begin));
        if (headerName(content))
            break;
        if (content.empty() || content.starts_with(';'))
            continue;
        // A line without "=" is, to Windows, its key with an empty value: the
        // first line of a key wins, so such a line hides a later "key=value".
        const std::size_t equals = content.find('=');
        lastKey = line;
        const std::string_view name = trimmed(content.substr(0, equals));
        const auto offset = [&](std::string_view part) { return std::size_t(part.data() - text.data()); };
        for (std::size_t k = 0; k < keys.size(); ++k) {
            if (!located.keys[k] && sameName(byteView(name), keys[k])) {
                located.keys[k] = KeyLine{line, offset(name) + name.size(), std::nullopt};
                if (equals != std::string_view::npos)
                    located.keys[k]->valueBegin = offset(content) + equals + 1;
                break;
            }
        }
    }
    located.insertAt = afterBreak(text, lastKey);
    return located;
}

} // namespace

IniKeys::IniKeys(const QStringList &names)
{
    for (const QString &name : names) {
        windows1252_.push_back(encodeWindows1252(name));
        utf8_.push_back(name.toUtf8());
    }
}

bool IniText::hasSection(QStringView section) const
{
    const QByteArray wantedSection = sectionName(section);
    return findSection(
               view(body_), wantedSection, [this](QByteArrayView a, QByteArrayView b) { return sameName(a, b); },
               [this, wantedSection](char first) { return mayStartSameName(first, wantedSection); })
        .has_value();
}

QStringList IniText::values(QStringView section, const QStringList &keys) const
{
    return values(section, IniKeys(keys));
}

QStringList IniText::values(QStringView section, const IniKeys &keys) const
{
    const std::vector<QByteArray> &wantedKeys =
        encoding_ == Encoding::Windows1252 ? keys.windows1252_ : keys.utf8_;
    const std::string_view text = view(body_);
    const QByteArray wantedSection = sectionName(section);
    const Located located = locate(
        text, wantedSection, wantedKeys, [this](QByteArrayView a, QByteArrayView b) { return sameName(a, b); },
        [this, wantedSection](char first) { return mayStartSameName(first, wantedSection); });
    QStringList values;
    values.reserve(qsizetype(wantedKeys.size()));
    for (const auto &key : located.keys) {
        if (!key || !key->valueBegin) {
            values.append(QString());
            continue;
        }
        std::string_view value =
            trimmed(text.substr(*key->valueBegin, key->line.end - *key->valueBegin));
        if (value.size() >= 2 && value.front() == value.back()
            && (value.front() == '"' || value.front() == '\''))
            value = value.substr(1, value.size() - 2);
        values.append(decode(byteView(value)));
    }
    return values;
}

std::optional<IniContent> IniText::withValues(QStringView section, const QStringList &keys,
                                              const QStringList &values) const
{
    Q_ASSERT(writable_ && keys.size() == values.size());
    std::vector<QByteArray> wantedKeys;
    for (const QString &key : keys)
        wantedKeys.push_back(encode(sanitized(key)));
    const QByteArray wantedSection = sectionName(section);
    const std::string_view text = view(body_);
    const Located located = locate(
        text, wantedSection, wantedKeys, [this](QByteArrayView a, QByteArrayView b) { return sameName(a, b); },
        [this, wantedSection](char first) { return mayStartSameName(first, wantedSection); });

    // Each change replaces the bytes from `begin` to `end` with `bytes`.
    struct Change {
        std::size_t begin;
        std::size_t end;
        QByteArray bytes;
    };
    std::vector<Change> changes;
    QByteArray added;
    for (std::size_t k = 0; k < wantedKeys.size(); ++k) {
        const QByteArray value = encode(sanitized(values[qsizetype(k)]));
        if (const auto &key = located.keys[k]; key && key->valueBegin) {
            const std::size_t begin = *key->valueBegin;
            if (byteView(text.substr(begin, key->line.end - begin)) != value)
                changes.push_back({begin, key->line.end, value});
        } else if (key) {
            // The key's line gets the "=" it lacks, in its place, so every
            // reader finds the value there.
            changes.push_back({key->nameEnd, key->line.end, '=' + value});
        } else {
            added += wantedKeys[k] + '=' + value + LineBreak;
        }
    }
    if (!added.isEmpty()) {
        if (!located.header)
            added = '[' + wantedSection + ']' + LineBreak + added;
        // Text that ends without a break gets one, so the new lines stand alone.
        if (located.insertAt > 0 && !isBreak(text[located.insertAt - 1]))
            added = LineBreak + added;
        changes.push_back({located.insertAt, located.insertAt, added});
    }
    if (changes.empty())
        return std::nullopt;
    // Keys may stand in any order; the added lines, which follow the last key
    // line, stay after a change that ends where they begin.
    std::stable_sort(changes.begin(), changes.end(),
                     [](const Change &a, const Change &b) { return a.begin < b.begin; });

    IniContent content;
    content.source_ = body_;
    std::size_t done = 0;
    for (Change &change : changes) {
        content.pieces_.push_back(byteView(text.substr(done, change.begin - done)));
        content.pieces_.push_back(change.bytes);
        content.owned_.push_back(std::move(change.bytes));
        done = change.end;
    }
    content.pieces_.push_back(byteView(text.substr(done)));
    switch (encoding_) {
    case Encoding::Windows1252:
        break;
    case Encoding::Utf8:
        content.pieces_.insert(content.pieces_.begin(), byteView(Utf8Mark));
        break;
    case Encoding::Utf16LE:
    case Encoding::Utf16BE: {
        QByteArray bytes = utf8ToUtf16(content.pieces_, encoding_ == Encoding::Utf16LE);
        content.pieces_ = {bytes};
        content.owned_ = {std::move(bytes)};
        break;
    }
    }
    return content;
}

QByteArray IniContent::joined() const
{
    qsizetype size = 0;
    for (const QByteArrayView piece : pieces_)
        size += piece.size();
    QByteArray bytes;
    bytes.reserve(size);
    for (const QByteArrayView piece : pieces_)
        bytes.append(piece);
    return bytes;
}

bool IniSectionReader::take(QByteArrayView piece)
{
    std::string_view bytes(piece.data(), std::size_t(piece.size()));
    std::string start;
    switch (stage_) {
    case Stage::Done:
    case Stage::Whole:
        return false;
    case Stage::Mark: {
        pending_.append(bytes);
        const std::string_view begun = pending_;
        if (begun.starts_with(Utf16LEMark) || begun.starts_with(Utf16BEMark)) {
            stage_ = Stage::Whole;
            pending_.clear();
            return false;
        }
        if (pending_.size() < Utf8Mark.size())
            return true;
        takeMark();
        start = std::exchange(pending_, {});
        bytes = start;
        break;
    }
    case Stage::Searching:
    case Stage::Collecting:
        break;
    }
    // Most pieces end inside a line, whose start waits for the rest. That line
    // is completed and taken on its own, and the piece's whole lines where
    // they lie, so a piece is never copied; only the new bytes are searched
    // for a break, so a long line costs no more than a short one.
    if (!pending_.empty()) {
        const std::size_t firstBreak = bytes.find_first_of(LineBreak);
        if (firstBreak == std::string_view::npos) {
            pending_.append(bytes);
            return true;
        }
        pending_.append(bytes.substr(0, firstBreak + 1));
        takeLines(pending_);
        pending_.clear();
        bytes.remove_prefix(firstBreak + 1);
        if (stage_ == Stage::Done)
            return false;
    }
    const std::size_t lastBreak = bytes.find_last_of(LineBreak);
    if (lastBreak == std::string_view::npos) {
        pending_.assign(bytes);
        return true;
    }
    takeLines(bytes.substr(0, lastBreak + 1));
    pending_.assign(bytes.substr(lastBreak + 1));
    return stage_ != Stage::Done;
}

void IniSectionReader::takeMark()
{
    if (std::string_view(pending_).starts_with(Utf8Mark)) {
        mark_ = QByteArray(Utf8Mark.data(), qsizetype(Utf8Mark.size()));
        pending_.erase(0, Utf8Mark.size());
    }
    encoding_ = IniText(mark_);
    name_ = encoding_.sectionName(section_);
    stage_ = Stage::Searching;
}

void IniSectionReader::takeLines(std::string_view lines)
{
    std::size_t begin = 0;
    std::size_t from = 0;
    if (stage_ == Stage::Searching) {
        const auto header = findSection(
            lines, name_, [this](QByteArrayView a, QByteArrayView b) { return encoding_.sameName(a, b); },
            [this](char first) { return encoding_.mayStartSameName(first, name_); });
        if (!header)
            return;
        stage_ = Stage::Collecting;
        begin = header->line.begin;
        from = header->line.end;
    }
    // The section ends at the next header of any name.
    std::size_t end = lines.size();
    if (const auto next = nextHeader(lines, from, anyName)) {
        end = next->line.begin;
        stage_ = Stage::Done;
    }
    kept_.append(byteView(lines.substr(begin, end - begin)));
}

IniText IniSectionReader::finish()
{
    Q_ASSERT(stage_ != Stage::Whole);
    if (stage_ == Stage::Mark)
        takeMark();
    if (stage_ != Stage::Done)
        takeLines(pending_);
    IniText text(mark_ + kept_);
    text.writable_ = false;
    return text;
}
