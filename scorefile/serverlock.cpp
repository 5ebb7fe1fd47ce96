// SPDX-License-Identifier: GPL-3.0-or-later
#include "scorefile/serverlock.h"

#include "scorefile/holder.h"

#include <QByteArrayList>
#include <QRandomGenerator>
#include <algorithm>
#include <cerrno>
#include <optional>
#include <string>
#include <thread>
#include <utility>

using namespace std::chrono_literals;

HolderLines holderLines(const QByteArray &content)
{
    HolderLines holder;
    for (const QByteArray &line : content.split('\n')) {
        const qsizetype equals = line.indexOf('=');
        if (equals < 0)
            continue;
        const QByteArray key = line.first(equals);
        const QByteArray value = line.sliced(equals + 1);
        if (key == "host")
            holder.host = value;
        else if (key == "boot")
            holder.boot = value;
        else if (key == "pid")
            holder.pid = value;
        else if (key == "start")
            holder.start = value;
        else if (key == "nonce")
            holder.nonce = value;
    }
    return holder;
}

HolderWatch::HolderWatch(NativePath path, std::chrono::milliseconds staleAfter)
    : path_(std::move(path)), staleAfter_(staleAfter), seenSince_(Clock::now())
{
}

bool HolderWatch::holderIsStale()
{
    const std::optional<FileIdentity> identity = identityOf(path_);
    const Clock::time_point now = Clock::now();
    if (identity != seen_) {
        seen_ = identity;
        seenSince_ = now;
        // Read once per holder, for the name of its computer and process.
        seenContent_ = identity ? smallFileContent(path_).value_or(QByteArray()) : QByteArray();
        readAt_ = now;
    } else if (identity && now - readAt_ >= ReadEvery) {
        // sshfs may show a removed file's status, and even refuse to make a
        // new one in its place, until its cache is renewed; reading goes to
        // the server, and a read that finds no file renews the cache.
        readAt_ = now;
        const std::optional<QByteArray> content = smallFileContent(path_);
        if (!content) {
            seen_.reset();
            return false;
        }
        if (*content != seenContent_) {
            seenContent_ = *content;
            seenSince_ = now;
        }
    }
    if (!identity)
        return false;
    return now - seenSince_ >= staleAfter_ || holderIsGoneFromHere(seenContent_);
}

bool HolderWatch::stillSeen() const
{
    return seen_ && identityOf(path_) == seen_ && smallFileContent(path_) == seenContent_;
}

ServerLock::ServerLock(NativePath path, Clock::time_point deadline, Permissions permissions,
                       std::chrono::milliseconds staleAfter)
    : path_(std::move(path))
{
    // The nonce has a fixed width too: every holder file of one computer has
    // the same size.
    token_ = thisHolder() + "nonce="
             + QByteArray::number(QRandomGenerator::system()->generate64(), 16).rightJustified(16, '0') + '\n';

    HolderWatch watch(path_, staleAfter);
    auto pause = std::chrono::milliseconds(1);
    for (;;) {
        if (createExclusively(path_, token_, permissions))
            return;
        // A lock is broken only while it still holds what was judged: a holder
        // that let go and a new one that came in the meantime keep theirs.
        if (watch.holderIsStale() && watch.stillSeen()) {
            if (retriedWhileBusy([&] { return watch.stillSeen() ? removeFile(path_) : 0; }) != 0 && errno != ENOENT)
                failWithErrno("remove", path_);
            brokeAHolder_ = true;
            continue;
        }
        const Clock::time_point now = Clock::now();
        if (now >= deadline)
            throw FileRefused("lock held too long by another process: " + displayPath(path_).toStdString());
        if (!watch.sawHolder())
            continue; // let go just now: try again at once
        // Waiters look again after a pause that grows up to 20 ms, drawn at
        // random so that they do not come back in step.
        const auto jitter = std::chrono::microseconds(QRandomGenerator::global()->bounded(1000));
        const auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline - now) + 1ms;
        std::this_thread::sleep_for(std::min<std::chrono::microseconds>(pause + jitter, left));
        pause = std::min(pause * 2, std::chrono::milliseconds(20));
    }
}

ServerLock::~ServerLock()
{
    // A try asks first whether the file is still ours: an SMB server may
    // remove it after it refused to, once the others let go of it, and a
    // blind second try would then remove the next holder's file. The first
    // try trusts the look just before the file was put in place, when that
    // found the lock ours: breaking it takes far longer than the rename.
    bool first = true;
    retriedWhileBusy([&] {
        if (!(std::exchange(first, false) && confirmed_) && !stillHeld())
            return 0;
        return removeFile(path_);
    });
}

bool ServerLock::stillHeld() const
{
    confirmed_ = smallFileContent(path_) == token_;
    return confirmed_;
}
