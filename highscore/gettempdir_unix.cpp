// SPDX-License-Identifier: GPL-3.0-or-later
// Where the score file lives on POSIX systems.
#include "highscore/bestliste.h"

#include <pwd.h>
#include <unistd.h>

namespace {

// An environment variable that holds an absolute path; anything else is no
// path to rely on.
QByteArray absolutePathFrom(const char *variable)
{
    QByteArray path = qgetenv(variable);
    return path.startsWith('/') ? path : QByteArray();
}

QByteArray homeDirectory()
{
    if (QByteArray home = absolutePathFrom("HOME"); !home.isEmpty())
        return home;
    const passwd *user = ::getpwuid(::getuid());
    return user && user->pw_dir ? QByteArray(user->pw_dir) : QByteArray();
}

} // namespace

NativePath GetTempDir()
{
    QByteArray directory = absolutePathFrom("TMPDIR");
    if (directory.isEmpty()) {
        directory = absolutePathFrom("XDG_DATA_HOME");
        if (directory.isEmpty())
            directory = homeDirectory() + "/.local/share";
    }
    if (!directory.endsWith('/'))
        directory += '/';
    return directory;
}
