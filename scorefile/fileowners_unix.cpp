// SPDX-License-Identifier: GPL-3.0-or-later
#include "scorefile/fileowners.h"

#include <algorithm>
#include <vector>

namespace {

bool isMemberOf(gid_t group)
{
    if (group == ::getegid())
        return true;
    const int count = ::getgroups(0, nullptr);
    if (count <= 0)
        return false;
    std::vector<gid_t> groups(std::size_t(count), 0);
    const int listed = ::getgroups(count, groups.data());
    if (listed < 0)
        return false;
    groups.resize(std::size_t(listed));
    return std::find(groups.begin(), groups.end(), group) != groups.end();
}

} // namespace

bool FileOwners::accept(const struct stat &status) const
{
    if (status.st_uid == user)
        return true;
    return classGroup && status.st_gid == *classGroup && (status.st_mode & (S_IRGRP | S_IWGRP)) == (S_IRGRP | S_IWGRP);
}

FileOwners ownersIn(const NativePath &directory)
{
    struct stat status {};
    const QByteArray path = directory.isEmpty() ? QByteArray(".") : directory;
    if (::stat(path.constData(), &status) != 0 || !S_ISDIR(status.st_mode))
        return {};
    const bool shared = (status.st_mode & S_ISGID) && !(status.st_mode & S_IWOTH) && (status.st_mode & S_IWGRP)
                        && isMemberOf(status.st_gid);
    if (!shared)
        return {};
    return FileOwners(::geteuid(), status.st_gid);
}
