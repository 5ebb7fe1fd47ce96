// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Whose files we use in the score file's directory. Everywhere, our own. In a
// class directory, also those of the class: a directory that the admin made
// for one group to share (`install -d -m 2770 -g klasse5a DIR`), which is
// not writable by everyone, carries the setgid bit (so that every new file
// in it belongs to the group) and whose group the user is a member of. There
// a regular file of another member is read and saved when the group may read
// and write it, and our new files are made group-readable and -writable.
// Everything else, above all a world-writable /tmp, keeps the rule that only
// our own files are used. Links and anything but regular files are refused
// in both.

#include <QByteArray>
#include <optional>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

struct FileOwners {
    // Our own files only; `user` other than ourselves for tests.
    FileOwners(uid_t user = ::geteuid(), std::optional<gid_t> classGroup = std::nullopt)
        : user(user), classGroup(classGroup)
    {
    }

    uid_t user;
    // The group of a class directory; none elsewhere.
    std::optional<gid_t> classGroup;

    // Whether a regular file with `status` may be used as ours.
    bool accept(const struct stat &status) const;
    // The permissions of a new file: the owner's alone, and the group's too
    // in a class directory.
    mode_t newFilePermissions() const { return classGroup ? 0660 : 0600; }
};

// The owners whose files are used in `directory`.
FileOwners ownersIn(const QByteArray &directory);
