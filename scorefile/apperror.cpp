// SPDX-License-Identifier: GPL-3.0-or-later
#include "scorefile/apperror.h"

QString errorMessageText(const QString &text)
{
    // Letters and digits lie above ".": "Fehler" becomes "Fehler.".
    if (!text.isEmpty() && text.back().unicode() > u'.')
        return text + u'.';
    return text;
}
