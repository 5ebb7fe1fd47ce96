// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Helpers for the tests of the score file: a directory of the test's own and
// the bytes of the files in it.

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <gtest/gtest.h>

inline QByteArray FileBytes(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray("<unreadable>");
    return file.readAll();
}

inline void PutFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(file.write(bytes), bytes.size());
}

inline QByteArray FixtureBytes(const char *name)
{
    return FileBytes(QStringLiteral(ZALVENTO_FIXTURES "/scorefile/") + QString::fromUtf8(name));
}

// A fresh directory for the score file, removed after the test.
class ScoreDirectory {
public:
    QString Path() const { return dir_.path(); }
    QString ScorePath() const { return dir_.filePath(QStringLiteral("zurmspiele.ini")); }
    QString LockPath() const { return ScorePath() + QStringLiteral(".lock"); }
    QByteArray ScoreBytes() const { return FileBytes(ScorePath()); }

private:
    QTemporaryDir dir_;
};
