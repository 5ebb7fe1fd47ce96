// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The reading of whole numbers from text that both the answer field and the
// score file use: leading blanks, an optional sign, then decimal digits or,
// after "$", "x", "X", "0x" or "0X", hexadecimal digits in either case.

#include <QStringView>
#include <QtGlobal>
#include <optional>

struct IntegerScan {
    // The value read; after a failure, what was read before it, without its sign.
    qint32 value = 0;
    // False when a character could not be used, nothing could be read, or the
    // number does not fit in 32 bits.
    bool complete = false;
};

IntegerScan scanInteger(QStringView text);

// The answer field's reading: a failure is ignored and the value read so far
// counts. An answer too long for 32 bits yields its leading digits or a
// negative value, so it never equals a problem's result.
inline qint32 answerValue(QStringView text) { return scanInteger(text).value; }

// The score file's reading: nothing may follow the digits, a decimal value must
// fit in 32 bits, and a hexadecimal one of up to eight digits is its 32-bit
// pattern ("$FFFFFFFF" is -1). Empty text fails.
std::optional<qint32> textToInteger(QStringView text);
