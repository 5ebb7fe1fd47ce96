// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Who holds the lock that the file server decides (serverlock.h), as the
// platform tells it: the lines a holder writes about itself, and whether a
// holder that ran on this very computer is gone. Each platform has its own
// file behind this (holder_unix.cpp, holder_win.cpp).

#include <QByteArray>

// Who holds a lock, as its file says; a line that is missing stays empty.
struct HolderLines {
    QByteArray host, boot, pidns, pid, start, nonce;
};
HolderLines holderLines(const QByteArray &content);

// This process, as lines of "key=value\n": its computer, the computer's
// boot, the process namespace, the process and the moment it started. The
// numbers have a fixed width, so that every holder file of one computer has
// the same size.
QByteArray thisHolder();

// This computer's name, as thisHolder() gives it.
QByteArray thisHost();

// Whether the holder that `content` describes ran on this computer since its
// last boot, in this process namespace, and is gone: no such process, or one
// that started at another moment (its number was used again). False for
// anything it cannot tell: a holder of another computer or namespace, or a
// file read while its holder still wrote it.
bool holderIsGoneFromHere(const QByteArray &content);
