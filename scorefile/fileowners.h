// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Whose files we use in the score file's directory.
//
// On POSIX systems: everywhere, our own. In a class directory, also those of
// the class: a directory that the admin made for one group to share
// (`install -d -m 2770 -g klasse5a DIR`), which is not writable by everyone,
// carries the setgid bit (so that every new file in it belongs to the group)
// and whose group the user is a member of. There a regular file of another
// member is read and saved when the group may read and write it, and our new
// files are made group-readable and -writable. Everything else, above all a
// world-writable /tmp, keeps the rule that only our own files are used. Links
// and anything but regular files are refused in both.
// In a class directory the group must be able to read a file; it need not be
// able to write it, since a save replaces the file whole (a teacher who
// restores a copy as root leaves it root's, readable by the group).
// Directories that look shared but cannot work as a class directory (one
// without the setgid bit, shared through ACLs; one with the sticky bit, in
// which only a file's owner may replace it) are named in the message, with
// what the teacher can do.
//
// On Windows the temporary directory is the user's own, and a share's rights
// are the server's ACLs, which new files inherit: a plain file is used, a
// reparse point (a link or a junction) never, whoever made it.

#include "scorefile/nativepath.h"

#include <QString>
#include <QtGlobal>
#include <optional>

#ifdef Q_OS_WIN

using Permissions = unsigned; // not used: new files inherit the directory's rights

struct FileOwners {
    Permissions newFilePermissions() const { return 0; }
    Permissions savedFilePermissions(Permissions existing) const { return existing; }
    QString saveRefusal(int) const { return {}; }
};

#else

#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

using Permissions = mode_t; // the rwx bits of a file

struct FileOwners {
    // Our own files only; `user` other than ourselves for tests.
    FileOwners(uid_t user = ::geteuid(), std::optional<gid_t> classGroup = std::nullopt)
        : user(user), classGroup(classGroup)
    {
    }

    uid_t user;
    // The group of a class directory; none elsewhere.
    std::optional<gid_t> classGroup;
    // The directory, for messages.
    NativePath directory;
    // A class directory with the sticky bit: a file there can be replaced
    // only by its owner.
    bool sticky = false;
    // A directory that we may write to, that others share (it is not
    // world-writable), but that has no setgid bit: shared through ACLs, say.
    bool sharedWithoutSetgid = false;

    // Whether a regular file with `status` may be used as ours.
    bool accept(const struct stat &status) const;
    // What the player is told about the thing at `path` with `status` that
    // is not used (a file of another user, one the class cannot read): what
    // is wrong and what the teacher can do; empty where nothing more can be
    // said than that it is no file of ours.
    QString refusal(const struct stat &status, const NativePath &path) const;
    // What the player is told when a save fails with `error` in a directory
    // that cannot work as a class directory; empty elsewhere.
    QString saveRefusal(int error) const;
    // The permissions of a new file: the owner's alone, and the group's too
    // in a class directory.
    Permissions newFilePermissions() const { return classGroup ? 0660 : 0600; }
    // The permissions a saved file gets in place of one with `existing`: in a
    // class directory the class's, whatever an older copy or a restore left
    // (a file that others may read would show the children's names to every
    // user); elsewhere the user's own choice stays.
    Permissions savedFilePermissions(Permissions existing) const { return classGroup ? 0660 : existing; }
};

#endif

// The owners whose files are used in `directory`.
FileOwners ownersIn(const NativePath &directory);
