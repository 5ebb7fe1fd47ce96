// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Helpers for the tests of the score file: a directory of the test's own and
// the bytes of the files in it.

#include "testsupport.h"

#include <QByteArray>
#include <QDir>
#include <QString>
#include <QTemporaryDir>
#include <functional>
#ifndef Q_OS_WIN
#include <sys/wait.h>
#include <unistd.h>
#endif

inline QByteArray fixtureBytes(const char *name)
{
    return fileBytes(QStringLiteral(ZALVENTO_FIXTURES "/scorefile/") + QString::fromUtf8(name));
}

// A fresh directory for the score file, removed after the test. Its paths
// are written as the system writes them (with backslashes on Windows), as
// the score file names itself in its messages.
class ScoreDirectory {
public:
    QString path() const { return QDir::toNativeSeparators(dir_.path()); }
    QString scorePath() const { return QDir::toNativeSeparators(dir_.filePath(QStringLiteral("zurmspiele.ini"))); }
    QString lockPath() const { return scorePath() + QStringLiteral(".lock"); }
    QByteArray scoreBytes() const { return fileBytes(scorePath()); }

private:
    QTemporaryDir dir_;
};

#ifndef Q_OS_WIN
// Processes that save at once are forked, which only POSIX systems do; the
// Windows tests start copies of a program instead.

// Runs `work` in a child process, which exits with its result (98 when it
// throws) through _exit, so nothing of the test process is torn down twice.
inline pid_t forked(const std::function<int()> &work)
{
    const pid_t pid = ::fork();
    if (pid == 0) {
        int code = 98;
        try {
            code = work();
        } catch (...) {
        }
        ::_exit(code);
    }
    return pid;
}

// The exit code of the child `pid` once it has ended, or 128 plus the signal
// that ended it; -1 when there is no such child.
inline int exitCode(pid_t pid)
{
    int status = 0;
    if (pid <= 0 || ::waitpid(pid, &status, 0) != pid)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
#endif
