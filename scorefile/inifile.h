// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The INI text of the score file, read and written the way Windows' profile
// functions read it, so that the file can be shared with Windows programs.
//
// Reading: lines end at any run of CR and LF; lines, names and values are
// trimmed of blanks, TABs, VT, FF and Ctrl-Z; a section header is a line that
// starts with "[" and contains "]"; key and value split at the first "=", and
// a line without "=" is its key with an empty value; lines starting with ";"
// are comments; section and key names match without regard to case and up to
// a NUL in the stored name, and the first match wins; a value in one pair of
// matching quotes reads without them.
//
// Writing changes only the keys it is given, in place, so every other byte of
// the file (other sections, comments, blank lines, line endings, order, a
// missing final newline) stays as it was. A missing key goes after the last
// key of its section, a missing section at the end of the file, each line
// ending in CRLF.
//
// A file without a byte-order mark is Windows-1252 text; a name or value with
// characters that the code page lacks is matched and stored with their best
// fit or "?" for them, as Windows does. A file with a UTF-8 or UTF-16 mark is
// read and written in its own encoding; a UTF-16 file whose bytes do not make
// whole, valid text is read but never written, so it cannot be damaged.
// Values are not cut short at any length, so a save keeps them whole.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The new content of a file, as pieces to be written one after another: the
// unchanged stretches are views into the old content, so a large file is not
// copied once more before it goes to disk.
class IniContent {
public:
    const std::vector<QByteArrayView> &pieces() const { return pieces_; }
    QByteArray joined() const;

private:
    friend class IniText;
    QByteArray source_; // shares the old content, which the views point into
    // Moving a QByteArray keeps its data in place, so views into these stay valid.
    std::vector<QByteArray> owned_;
    std::vector<QByteArrayView> pieces_;
};

// Key names in each encoding a file can be in, for a caller that looks up the
// same keys again and again: encoding them for every look-up costs as much as
// finding them in a small file.
class IniKeys {
public:
    explicit IniKeys(const QStringList &names);

private:
    friend class IniText;
    std::vector<QByteArray> windows1252_;
    std::vector<QByteArray> utf8_; // for UTF-16 files too, which are held as UTF-8
};

class IniText {
public:
    explicit IniText(QByteArray fileBytes = {});

    // The values of `keys` in the first section named `section`, in the order
    // of `keys`; a missing section or key gives an empty text.
    QStringList values(QStringView section, const QStringList &keys) const;
    QStringList values(QStringView section, const IniKeys &keys) const;

    // Whether the text holds a section named `section`.
    bool hasSection(QStringView section) const;

    // False only for a UTF-16 file that would not come back byte for byte.
    bool writable() const { return writable_; }

    // The file's bytes after setting `keys` of `section` to `values` (the same
    // number of each), or nothing when the bytes would not change. CR, LF and
    // NUL in a value or the section name are stored as blanks, so that no text
    // can add a line, a key or a section; characters that the file's encoding
    // cannot hold are stored as their best fit or "?". A key's line without
    // "=" gets one, with the value after it. Only for a writable() file.
    std::optional<IniContent> withValues(QStringView section, const QStringList &keys,
                                         const QStringList &values) const;

private:
    friend class IniSectionReader;
    enum class Encoding { Windows1252, Utf8, Utf16LE, Utf16BE };

    QString decode(QByteArrayView bytes) const;
    QByteArray encode(QStringView text) const;
    // A section's name as the text stores it: encoded, with line breaks and
    // NUL made blanks, trimmed.
    QByteArray sectionName(QStringView section) const;
    bool sameName(QByteArrayView stored, QByteArrayView wanted) const;
    // False when a name that starts with the byte `storedFirst` cannot be the same as `wanted`.
    bool mayStartSameName(char storedFirst, QByteArrayView wanted) const;

    Encoding encoding_ = Encoding::Windows1252;
    bool writable_ = true;
    // The text between the byte-order mark and the end, in an encoding in which
    // CR, LF, "[", "]", "=", ";", quotes and blanks are single bytes (UTF-16 is
    // held as UTF-8).
    QByteArray body_;
};

// Keeps, from a file's bytes handed in a piece at a time, only what Values
// looks at for one section: the byte-order mark and the first section of that
// name, up to the next header. A file that holds many other programs' tables
// is then read without ever being held whole: at start-up, touching that much
// fresh memory costs several times more than reading it. UTF-16 text is
// converted as a whole, so for it the whole file is wanted.
class IniSectionReader {
public:
    explicit IniSectionReader(QStringView section) : section_(section.toString()) {}
    // False once the section is complete, or the text turned out to be
    // UTF-16, and the rest of the file is not needed.
    bool take(QByteArrayView piece);
    // True for UTF-16 text: its section is found on the whole text, read anew.
    bool wantsWholeText() const { return stage_ == Stage::Whole; }
    // The kept text: Values for the section give what they give on the whole
    // file. It is not Writable, since it is not the whole file.
    IniText finish();

private:
    enum class Stage { Mark, Searching, Collecting, Done, Whole };
    // Takes the UTF-8 mark, if any, off the bytes so far; the text is then searched.
    void takeMark();
    // Takes whole lines, which start at the start of a line.
    void takeLines(std::string_view lines);

    QString section_;
    Stage stage_ = Stage::Mark;
    IniText encoding_; // no text, only the encoding that the mark gave
    QByteArray name_;
    QByteArray mark_;
    std::string pending_; // the start of a line whose end has not come yet
    QByteArray kept_;
};
