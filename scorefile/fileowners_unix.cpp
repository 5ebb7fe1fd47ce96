// SPDX-License-Identifier: GPL-3.0-or-later
#include "scorefile/fileowners.h"

#include <QFile>
#include <algorithm>
#include <cerrno>
#include <grp.h>
#include <pwd.h>
#include <vector>

namespace {

bool isMemberOf(gid_t group)
{
    if (group == ::getegid())
        return true;
    // A first call with 0 only counts the groups; a failure of either call counts as not a member.
    const int count = ::getgroups(0, nullptr);
    if (count <= 0)
        return false;
    std::vector<gid_t> groups(std::size_t(count), 0);
    const int listed = ::getgroups(count, groups.data());
    if (listed < 0)
        return false;
    // Keeps only as many entries as the second call actually listed.
    groups.resize(std::size_t(listed));
    return std::find(groups.begin(), groups.end(), group) != groups.end();
}

QString groupName(gid_t group)
{
    const ::group *entry = ::getgrgid(group);
    // Falls back to the number, so a message can still name a group or user without an entry.
    return entry && entry->gr_name ? QString::fromLocal8Bit(entry->gr_name) : QString::number(group);
}

QString userName(uid_t user)
{
    const ::passwd *entry = ::getpwuid(user);
    return entry && entry->pw_name ? QString::fromLocal8Bit(entry->pw_name) : QString::number(user);
}

QString shown(const NativePath &path)
{
    return QFile::decodeName(path);
}

// The directory as given, or "." for the working directory.
QString shownDirectory(const NativePath &directory)
{
    if (directory.isEmpty())
        return QStringLiteral(".");
    QString text = QFile::decodeName(directory);
    // Drops one trailing slash, but "/" alone stays as it is.
    if (text.size() > 1 && text.endsWith(u'/'))
        text.chop(1);
    return text;
}

} // namespace

bool FileOwners::accept(const struct stat &status) const
{
    if (status.st_uid == user)
        return true;
    // Group write permission is not asked for; another user's file needs the class group and group
    // read only.
    return classGroup && status.st_gid == *classGroup && (status.st_mode & S_IRGRP);
}

QString FileOwners::refusal(const struct stat &status, const NativePath &path) const
{
    // Our own files and things that are not regular files get no further explanation.
    if (status.st_uid == user || !S_ISREG(status.st_mode))
        return {};
    if (classGroup) {
        if (status.st_gid != *classGroup)
            return QStringLiteral("%1 gehört nicht der Gruppe %2 der Klasse und wird nicht gelesen. Die Lehrkraft "
                                  "kann das mit „chgrp %2 %1“ beheben")
                .arg(shown(path), groupName(*classGroup));
        return QStringLiteral("%1 kann von der Klasse nicht gelesen werden, nur von %2. Die Lehrkraft kann das mit "
                              "„chmod 660 %1“ beheben")
            .arg(shown(path), userName(status.st_uid));
    }
    if (sharedWithoutSetgid)
        return QStringLiteral("%1 gehört %2 und wird nicht gelesen. Soll eine Klasse die Liste teilen, braucht %3 das "
                              "Setgid-Bit: Die Lehrkraft kann es mit „chmod g+s %3“ setzen")
            .arg(shown(path), userName(status.st_uid), shownDirectory(directory));
    return {};
}

QString FileOwners::saveRefusal(int error) const
{
    // Only permission errors point to the sticky bit; other failures, such as a full disk, get no
    // text here.
    if (sticky && (error == EPERM || error == EACCES))
        return QStringLiteral("Im Klassenverzeichnis %1 ist das Sticky-Bit gesetzt: Dort darf nur ersetzen, wem eine "
                              "Datei gehört. Die Lehrkraft kann es mit „chmod -t %1“ entfernen")
            .arg(shownDirectory(directory));
    return {};
}

FileOwners ownersIn(const NativePath &directory)
{
    struct stat status {};
    const QByteArray path = directory.isEmpty() ? QByteArray(".") : directory;
    // A missing path or a non-directory yields default owners: our own files only, with no class
    // group.
    if (::stat(path.constData(), &status) != 0 || !S_ISDIR(status.st_mode))
        return {};
    FileOwners owners;
    owners.directory = directory;
    // A world-writable directory stays own-files-only, whatever its group or setgid bits say.
    if (status.st_mode & S_IWOTH)
        return owners;
    const bool grouped = (status.st_mode & S_IWGRP) && isMemberOf(status.st_gid);
    // Class directories need setgid, group write and membership: mode 02770 with our group
    // qualifies, while 0770 falls through to the check below.
    if ((status.st_mode & S_ISGID) && grouped) {
        owners.classGroup = status.st_gid;
        owners.sticky = status.st_mode & S_ISVTX;
        return owners;
    }
    // Not a class directory, but one that others may write to as well as we:
    // its group's bits (under ACLs, their mask) allow it, or it is not ours.
    owners.sharedWithoutSetgid = status.st_uid != ::geteuid() || (status.st_mode & S_IWGRP);
    return owners;
}
