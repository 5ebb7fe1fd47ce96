// SPDX-License-Identifier: GPL-3.0-or-later
// How long a save waits for the score file's lock while other processes save
// again and again: `writers` processes each save their own table in a loop
// for `seconds`, and each save's time from asking for the lock to holding it
// is gathered. Prints the count, the median, the 99th percentile and the
// longest wait, and how many saves failed for want of the lock (5 s).
//
//   bench_lockwaits [writers] [seconds]

#include "scorefile/ownfile.h"

#include <QByteArray>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using Clock = std::chrono::steady_clock;

namespace {

// One writer: lock, hold the lock for as long as a small save takes (read,
// write, flush), let go, and ask again at once. Writes its waits, in
// microseconds, to `out`; a failed wait as -1.
void writer(const QByteArray &lockPath, const QByteArray &dataPath, Clock::time_point end, int out)
{
    while (Clock::now() < end) {
        const auto asked = Clock::now();
        long long waited = -1;
        try {
            const FileLock lock(lockPath, std::chrono::seconds(5));
            waited = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - asked).count();
            const int fd = ::open(dataPath.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
            if (fd >= 0) {
                const char content[4096] = {};
                if (::write(fd, content, sizeof content) < 0 || ::fsync(fd) != 0)
                    waited = -2;
                ::close(fd);
            }
        } catch (const FileRefused &) {
        }
        if (::write(out, &waited, sizeof waited) != sizeof waited)
            break;
    }
}

} // namespace

int main(int argc, char *argv[])
{
    const int writers = argc > 1 ? std::max(1, std::atoi(argv[1])) : 4;
    const int seconds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 10;
    QTemporaryDir dir;
    const QByteArray lockPath = dir.path().toLocal8Bit() + "/zurmspiele.ini.lock";
    const QByteArray dataPath = dir.path().toLocal8Bit() + "/data";
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0)
        return 1;
    const auto end = Clock::now() + std::chrono::seconds(seconds);
    for (int w = 0; w < writers; ++w) {
        if (::fork() == 0) {
            ::close(pipeEnds[0]);
            writer(lockPath, dataPath, end, pipeEnds[1]);
            ::_exit(0);
        }
    }
    ::close(pipeEnds[1]);
    std::vector<long long> waits;
    int failed = 0;
    long long waited = 0;
    while (::read(pipeEnds[0], &waited, sizeof waited) == sizeof waited) {
        if (waited < 0)
            ++failed;
        else
            waits.push_back(waited);
    }
    while (::wait(nullptr) > 0) {
    }
    std::sort(waits.begin(), waits.end());
    const auto at = [&](double share) {
        return waits.empty() ? 0.0 : double(waits[std::size_t(share * double(waits.size() - 1))]) / 1000.0;
    };
    std::printf("%d writers, %d s: %zu saves, %d failed; wait median %.2f ms, 99%% %.2f ms, max %.2f ms\n",
                writers, seconds, waits.size(), failed, at(0.5), at(0.99), at(1.0));
    return 0;
}
