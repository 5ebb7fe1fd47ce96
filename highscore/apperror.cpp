/*
 * Adds a '.' to error text ending in a character above '.'.
 */
#include "highscore/apperror.h"

QString ErrorMessageText(const QString &text)
{
    if (!text.isEmpty() && text.back().unicode() > u'.')
        return text + u'.';
    return text;
}
