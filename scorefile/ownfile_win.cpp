// SPDX-License-Identifier: GPL-3.0-or-later
// The file machinery on Windows. Paths are UTF-16 throughout, and every call
// gets them in their extended form (\\?\C:\..., \\?\UNC\server\share\...), so
// that a profile path longer than MAX_PATH works too. A reparse point (a
// symbolic link, a junction) is never followed: files are opened with
// FILE_FLAG_OPEN_REPARSE_POINT and refused when they are one, or anything but
// a plain file. A new file is written beside the old one, flushed, and moved
// over it with MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH, which
// NTFS and SMB servers do as one step. A virus scanner, an indexer or another
// copy reading the file holds it open for a moment, and Windows refuses to
// replace or remove a file that is open: such steps are tried again for a
// bounded time.
#include "scorefile/ownfile.h"

#include "scorefile/holder.h"

#include <QRandomGenerator>
#include <QString>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include <windows.h>

namespace {

// The errno value that the shared rules tell apart, for a Windows error.
int errnoFor(DWORD error)
{
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
        return ENOENT;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
        return EEXIST;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
        return EBUSY;
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT:
        return EACCES;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return ENOSPC;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
        return ENOMEM;
    case ERROR_FILE_TOO_LARGE:
        return EFBIG;
    case ERROR_TOO_MANY_OPEN_FILES:
        return EMFILE;
    default:
        return EIO;
    }
}

std::string narrow(const NativePath &path)
{
    return displayPath(path).toStdString();
}

// Throws FileRefused for the failed call `what` on `path`, with the system's
// last error and its errno value.
[[noreturn]] void failWithLastError(const char *what, const NativePath &path)
{
    const DWORD error = GetLastError();
    wchar_t *text = nullptr;
    FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                   nullptr, error, MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US), reinterpret_cast<wchar_t *>(&text),
                   0, nullptr);
    const std::string reason = text ? QString::fromWCharArray(text).trimmed().toStdString() : std::string();
    LocalFree(text);
    throw FileRefused(std::string(what) + " " + narrow(path) + ": error " + std::to_string(error)
                          + (reason.empty() ? "" : " (" + reason + ")"),
                      errnoFor(error));
}

// `path` as the system calls take it at any length: absolute, with
// backslashes, and in the extended form that lifts the MAX_PATH limit (and
// with it every further rewriting of the path by the system).
std::wstring extended(const NativePath &path)
{
    if (path.starts_with(L"\\\\?\\"))
        return path;
    std::wstring full(path.size() + MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetFullPathNameW(path.empty() ? L"." : path.c_str(), DWORD(full.size()), full.data(),
                                              nullptr);
        if (length == 0)
            return path;
        if (length < full.size()) {
            full.resize(length);
            break;
        }
        full.resize(length);
    }
    if (full.starts_with(L"\\\\.\\"))
        return full; // a device: no file of ours, and refused when opened
    if (full.starts_with(L"\\\\"))
        return L"\\\\?\\UNC\\" + full.substr(2);
    return L"\\\\?\\" + full;
}

constexpr DWORD ShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Whether the open file is a plain file: no directory, no reparse point, no
// device or pipe.
bool isPlainFile(HANDLE file)
{
    if (GetFileType(file) != FILE_TYPE_DISK)
        return false;
    FILE_ATTRIBUTE_TAG_INFO tag{};
    if (!GetFileInformationByHandleEx(file, FileAttributeTagInfo, &tag, sizeof tag))
        return false;
    return !(tag.FileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE));
}

// What is at `path` when it cannot be opened as a file: a directory or a
// reparse point is a thing that is not ours, told apart from a failure.
bool holdsSomethingElse(const std::wstring &path)
{
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES
           && (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE));
}

bool isMissing(DWORD error)
{
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

// A file or directory name of a Windows error that says "another program has
// it open": a sharing violation, or a refusal to replace or remove a file
// that is open or about to be removed.
bool isBusy(DWORD error)
{
    return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION || error == ERROR_ACCESS_DENIED
           || error == ERROR_USER_MAPPED_FILE;
}

// What a save or a lock makes beside the score file while it is being made:
// the score file's name, ".tmp-" and a tag of 16 hexadecimal digits
// (temporaryBeside). The pattern is ours alone, so that what a killed writer
// left behind can be told from anything else.
constexpr std::wstring_view TemporaryInfix = L".tmp-";
constexpr std::size_t TemporaryDigits = 16;

bool isTemporaryName(std::wstring_view name, const std::wstring &base)
{
    if (name.size() != base.size() + TemporaryInfix.size() + TemporaryDigits
        || CompareStringOrdinal(name.data(), int(base.size()), base.data(), int(base.size()), TRUE) != CSTR_EQUAL
        || name.substr(base.size(), TemporaryInfix.size()) != TemporaryInfix)
        return false;
    const std::wstring_view digits = name.substr(name.size() - TemporaryDigits);
    return std::all_of(digits.begin(), digits.end(),
                       [](wchar_t c) { return (c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'f'); });
}

// Removes the lock directory `directory` (extended, with its backslash) when
// the holder it names ran on this computer and is gone: its holder file, its
// mark and the directory itself. One whose maker was killed before it wrote
// its holder file has no holder file, or an empty one: it goes too, and a
// maker caught in that moment makes it again, or places a lock without its
// holder's name, which the others judge by its silence.
void removeDeadLockDirectory(const std::wstring &directory)
{
    const std::optional<QByteArray> content = smallFileContent(directory + L"holder");
    if (!content || content->isEmpty()) {
        if (content)
            DeleteFileW((directory + L"holder").c_str());
        RemoveDirectoryW(directory.c_str());
        return;
    }
    if (!holderIsGoneFromHere(*content))
        return;
    const QByteArray nonce = holderLines(*content).nonce;
    DeleteFileW((directory + L"holder").c_str());
    DeleteFileW((directory + L"nonce-" + QString::fromLatin1(nonce).toStdWString()).c_str());
    RemoveDirectoryW(directory.c_str());
}

// Removes what writers killed in the middle of a save left in `directory`
// (extended, ending with a backslash): their new files, and the lock
// directories of holders of this computer that are gone. Under the lock no
// other copy is saving, so every such file is stale; only plain files and
// directories are touched, never a reparse point, and a failure to remove one
// does not keep this save from going on.
void removeStaleTemporaries(const std::wstring &directory, const std::wstring &base)
{
    const std::wstring pattern = directory + base + std::wstring(TemporaryInfix) + L"*";
    WIN32_FIND_DATAW found{};
    const HANDLE search = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0);
    if (search == INVALID_HANDLE_VALUE)
        return;
    do {
        if (!isTemporaryName(found.cFileName, base) || (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
            continue;
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            removeDeadLockDirectory(directory + found.cFileName + L"\\");
        else
            DeleteFileW((directory + found.cFileName).c_str());
    } while (FindNextFileW(search, &found));
    FindClose(search);
}

// The directory part of an extended path, with its backslash, and the name.
std::pair<std::wstring, std::wstring> splitPath(const std::wstring &path)
{
    const std::size_t slash = path.find_last_of(L'\\');
    return {path.substr(0, slash + 1), path.substr(slash + 1)};
}

// A new file's name, removed when the guard goes, unless it was kept.
class NameGuard {
public:
    explicit NameGuard(std::wstring path) : path_(std::move(path)) {}
    NameGuard(const NameGuard &) = delete;
    NameGuard &operator=(const NameGuard &) = delete;
    ~NameGuard()
    {
        if (given_ && !kept_)
            retriedWhileBusy([&] { return removeFile(path_); });
    }
    void given() { given_ = true; }
    void keep() { kept_ = true; }

private:
    std::wstring path_;
    bool given_ = false;
    bool kept_ = false;
};

// The most that one ReadFile or WriteFile call is given.
constexpr DWORD MaxTransfer = DWORD(1) << 30;

} // namespace

[[noreturn]] void failWithErrno(const char *what, const NativePath &path)
{
    const int error = errno;
    throw FileRefused(std::string(what) + " " + narrow(path) + ": " + std::strerror(error), error);
}

FileHandle &FileHandle::operator=(FileHandle &&other) noexcept
{
    if (this != &other) {
        if (handle_ != NoHandle)
            CloseHandle(handle_);
        handle_ = std::exchange(other.handle_, NoHandle);
    }
    return *this;
}

FileHandle::~FileHandle()
{
    if (handle_ != NoHandle)
        CloseHandle(handle_);
}

std::optional<OwnFile> openOwnFile(const NativePath &path, OpenMode mode, const FileOwners &)
{
    const std::wstring name = extended(path);
    // Others may read, write and replace the file while we read it: a save of
    // another copy must not fail because this one has it open.
    const HANDLE file = CreateFileW(name.c_str(), GENERIC_READ, ShareAll, nullptr,
                                    mode == OpenMode::MakeMissing ? OPEN_ALWAYS : OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        // No file at the path, nor a place for one, reads as no file; a save
        // there fails when it makes its lock.
        if (isMissing(error) && mode == OpenMode::Existing)
            return std::nullopt;
        // A directory cannot be opened as a file at all.
        if (holdsSomethingElse(name))
            throw FileRefused("not a plain file: " + narrow(path));
        SetLastError(error);
        failWithLastError("open", path);
    }
    FileHandle handle(file);
    if (!isPlainFile(file))
        throw FileRefused("not a plain file (a link, a junction, a directory or a device): " + narrow(path));
    return OwnFile{std::move(handle), Permissions(0)};
}

void writeAll(NativeHandle file, QByteArrayView bytes, const NativePath &path)
{
    const char *data = bytes.data();
    qsizetype left = bytes.size();
    while (left > 0) {
        DWORD written = 0;
        if (!WriteFile(file, data, DWORD(std::min<qsizetype>(left, MaxTransfer)), &written, nullptr))
            failWithLastError("write", path);
        data += written;
        left -= written;
    }
}

void writeAll(NativeHandle file, const std::vector<QByteArrayView> &pieces, const NativePath &path)
{
    // Windows has no gathering write for files opened the ordinary way, so
    // the pieces go out through one buffer, in as few writes as it takes:
    // over a share each write is a round trip to the file server.
    constexpr qsizetype BufferSize = 1 << 20;
    QByteArray buffer;
    buffer.reserve(BufferSize);
    for (const QByteArrayView piece : pieces) {
        if (buffer.size() + piece.size() > BufferSize) {
            writeAll(file, buffer, path);
            buffer.clear();
        }
        if (piece.size() >= BufferSize)
            writeAll(file, piece, path);
        else
            buffer.append(piece);
    }
    writeAll(file, buffer, path);
}

namespace {

qsizetype sizeWithin(const FileHandle &file, qsizetype limit)
{
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file.native(), &size))
        failWithLastError("size", NativePath());
    if (size.QuadPart > limit)
        throw FileRefused("file larger than " + std::to_string(limit) + " bytes", EFBIG);
    return qsizetype(size.QuadPart);
}

void checkWithin(qsizetype read, qsizetype limit)
{
    if (read > limit)
        throw FileRefused("file larger than " + std::to_string(limit) + " bytes", EFBIG);
}

qsizetype readSome(const FileHandle &file, char *into, qsizetype size)
{
    DWORD got = 0;
    if (!ReadFile(file.native(), into, DWORD(std::min<qsizetype>(size, MaxTransfer)), &got, nullptr)) {
        if (GetLastError() == ERROR_HANDLE_EOF)
            return 0;
        failWithLastError("read", NativePath());
    }
    return qsizetype(got);
}

} // namespace

QByteArray readWhole(const FileHandle &file, qsizetype limit)
{
    // One byte more than the size, so the end is seen without growing the
    // buffer; a file that grows meanwhile is still read to its end, or to the limit.
    QByteArray bytes(sizeWithin(file, limit) + 1, Qt::Uninitialized);
    qsizetype filled = 0;
    for (;;) {
        if (filled == bytes.size()) {
            checkWithin(filled, limit);
            bytes.resize(std::min(limit + 1, 2 * filled));
        }
        const qsizetype got = readSome(file, bytes.data() + filled, bytes.size() - filled);
        if (got == 0)
            break;
        filled += got;
    }
    // Checked, not assumed: the file must end where the read ended. A save
    // that merged into less would drop what the rest held.
    if (LARGE_INTEGER size{}; GetFileSizeEx(file.native(), &size) && size.QuadPart != filled)
        throw FileRefused("the file was " + std::to_string(size.QuadPart) + " bytes long, but "
                              + std::to_string(filled) + " were read",
                          EAGAIN);
    bytes.truncate(filled);
    return bytes;
}

void readPieces(const FileHandle &file, qsizetype limit, const std::function<bool(QByteArrayView)> &take)
{
    sizeWithin(file, limit);
    constexpr qsizetype PieceSize = 256 * 1024;
    const auto piece = std::make_unique_for_overwrite<char[]>(PieceSize);
    qsizetype done = 0;
    for (;;) {
        const qsizetype got = readSome(file, piece.get(), PieceSize);
        done += got;
        checkWithin(done, limit);
        if (got == 0 || !take(QByteArrayView(piece.get(), got)))
            return;
    }
}

void rewindFile(const FileHandle &file)
{
    if (!SetFilePointerEx(file.native(), LARGE_INTEGER{}, nullptr, FILE_BEGIN))
        failWithLastError("seek", NativePath());
}

namespace {

// The lock covers every byte the file could have, so that it is the same
// lock whatever the file's size.
bool lockWhole(HANDLE file, DWORD flags)
{
    OVERLAPPED from{};
    return LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | flags, 0, MAXDWORD, MAXDWORD, &from);
}

void unlockWhole(HANDLE file)
{
    OVERLAPPED from{};
    UnlockFileEx(file, 0, MAXDWORD, MAXDWORD, &from);
}

} // namespace

FileLock::FileLock(const NativePath &path, std::chrono::milliseconds wait, const FileOwners &owners,
                   const std::function<bool()> &giveUp)
{
    std::optional<OwnFile> file = openOwnFile(path, OpenMode::MakeMissing, owners);
    handle_ = std::move(file->handle);
    // A blocking LockFileEx can be ended only by closing its handle from
    // another thread, and an overlapped one, which CancelIoEx could end,
    // never completes under Wine 8, where the Windows build is tested. So
    // the lock is asked for again and again, after pauses that grow to 20 ms
    // and are drawn at random, so that waiters do not come back in step, and
    // nothing is left waiting when this gives up. Waiters are not served in
    // the order they came, as flock serves them on Linux: one computer's
    // copies are few (a pupil plays one game at a time), and the lock
    // directory takes turns among the computers.
    const auto start = std::chrono::steady_clock::now();
    const auto deadline = start + wait;
    auto nextAsk = start + std::chrono::milliseconds(100);
    auto pause = std::chrono::microseconds(500);
    while (!lockWhole(handle_.native(), LOCKFILE_FAIL_IMMEDIATELY)) {
        if (GetLastError() != ERROR_LOCK_VIOLATION && GetLastError() != ERROR_IO_PENDING)
            failWithLastError("lock", path);
        waited_ = true;
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline)
            throw FileRefused("lock held too long by another process: " + narrow(path));
        if (giveUp && now >= nextAsk) {
            nextAsk = now + std::chrono::milliseconds(100);
            if (giveUp()) {
                handle_ = FileHandle();
                return;
            }
        }
        const auto jitter = std::chrono::microseconds(QRandomGenerator::global()->bounded(1000));
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(pause + jitter, deadline - now));
        pause = std::min(pause * 2, std::chrono::microseconds(20000));
    }
}

FileLock::~FileLock()
{
    if (handle_.isOpen())
        unlockWhole(handle_.native());
}

void makeDirectories(const NativePath &directory)
{
    const std::wstring path = extended(directory);
    // The first directory that can be made comes after the root: "\\?\C:\"
    // or "\\?\UNC\server\share\".
    std::size_t start = 4;
    if (path.starts_with(L"\\\\?\\UNC\\")) {
        start = path.find(L'\\', 8);
        start = start == std::wstring::npos ? path.size() : path.find(L'\\', start + 1);
        if (start == std::wstring::npos)
            return;
    } else {
        start = path.find(L'\\', 4);
        if (start == std::wstring::npos)
            return;
    }
    // Each new directory takes the rights of the one it is made in: under
    // the user's profile, the user's own.
    for (std::size_t end = path.find(L'\\', start + 1); start < path.size();
         start = end, end = end == std::wstring::npos ? end : path.find(L'\\', end + 1)) {
        const std::wstring part = path.substr(0, end);
        CreateDirectoryW(part.c_str(), nullptr);
        if (end == std::wstring::npos)
            break;
    }
}

void replaceFile(const NativePath &path, const std::vector<QByteArrayView> &pieces, Permissions,
                 QByteArrayView tag, bool removeLeftovers, const std::function<bool()> &mayRename)
{
    const std::wstring target = extended(path);
    const auto [directory, base] = splitPath(target);
    if (removeLeftovers)
        removeStaleTemporaries(directory, base);

    // CREATE_NEW makes a new file and never opens what is already there, a
    // link included. The new file takes the directory's rights, as the
    // file it replaces did.
    const std::wstring temporary = extended(temporaryBeside(path, tag));
    NameGuard name(temporary);
    {
        const HANDLE made = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                        FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
        if (made == INVALID_HANDLE_VALUE)
            failWithLastError("create", temporary);
        name.given();
        FileHandle file(made);
        writeAll(made, pieces, path);
        if (!FlushFileBuffers(made))
            failWithLastError("flush", path);
        // Closed before the move: a file open without sharing its deletion
        // cannot be moved.
        if (!CloseHandle(file.release()))
            failWithLastError("close", path);
    }
    // Asked before each try: a try that waited for a file server may come
    // after the lock was lost. The move replaces the old file in one step
    // and returns only once the change is on disk.
    bool lockLost = false;
    DWORD error = 0;
    const int moved = retriedWhileBusy([&] {
        if (mayRename && !mayRename()) {
            lockLost = true;
            errno = 0;
            return -1;
        }
        if (MoveFileExW(temporary.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
            return 0;
        error = GetLastError();
        errno = isBusy(error) ? EBUSY : errnoFor(error);
        return -1;
    });
    // A new file that is gone was removed by a copy that broke our lock
    // while we stalled: it may have read the file already.
    if (lockLost || (moved != 0 && isMissing(error)))
        throw FileRefused("lock lost while saving: " + narrow(path));
    if (moved != 0) {
        SetLastError(error);
        failWithLastError("replace", path);
    }
    name.keep();
}

int retriedWhileBusy(const std::function<int()> &call)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    auto pause = std::chrono::milliseconds(2);
    for (;;) {
        const int result = call();
        if (result == 0 || (errno != EBUSY && errno != EEXIST) || std::chrono::steady_clock::now() >= deadline)
            return result;
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, std::chrono::milliseconds(50));
    }
}

void prepareFileSystem()
{
}

std::optional<FileIdentity> identityOf(const NativePath &path)
{
    // The attributes are asked by name, without opening the file: a handle
    // held by a waiter would keep its holder from removing it.
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(extended(path).c_str(), GetFileExInfoStandard, &data))
        return std::nullopt;
    const auto time = [](const FILETIME &t) { return std::int64_t((quint64(t.dwHighDateTime) << 32) | t.dwLowDateTime); };
    return FileIdentity{{std::int64_t(data.dwFileAttributes),
                         std::int64_t((quint64(data.nFileSizeHigh) << 32) | data.nFileSizeLow),
                         time(data.ftCreationTime), time(data.ftLastWriteTime)}};
}

std::optional<QByteArray> smallFileContent(const NativePath &path)
{
    const HANDLE file = CreateFileW(extended(path).c_str(), GENERIC_READ, ShareAll, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        if (isMissing(error))
            return std::nullopt;
        // A thing we may not read (or one that is being removed) is somebody's
        // lock all the same; it is told apart by its error, and broken when it
        // does not change.
        return "unreadable: error " + QByteArray::number(quint64(error));
    }
    const FileHandle handle(file);
    if (!isPlainFile(file))
        return QByteArray("unreadable: not a plain file");
    QByteArray content(4096, Qt::Uninitialized);
    qsizetype filled = 0;
    while (filled < content.size()) {
        DWORD got = 0;
        if (!ReadFile(file, content.data() + filled, DWORD(content.size() - filled), &got, nullptr) || got == 0)
            break;
        filled += got;
    }
    content.truncate(filled);
    return content;
}

bool createExclusively(const NativePath &path, QByteArrayView content, Permissions)
{
    const std::wstring name = extended(path);
    // Others may read who holds the lock, and its holder removes it by name.
    const HANDLE file = CreateFileW(name.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                    CREATE_NEW, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        // A file that its holder removed while a waiter looked at it stays
        // until the look ends, and cannot be made anew meanwhile: Windows
        // refuses that with "access denied". The next try looks again.
        if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS
            || (error == ERROR_ACCESS_DENIED && GetFileAttributesW(name.c_str()) != INVALID_FILE_ATTRIBUTES))
            return false;
        SetLastError(error);
        failWithLastError("create", path);
    }
    FileHandle handle(file);
    try {
        writeAll(file, content, path);
    } catch (...) {
        CloseHandle(handle.release());
        DeleteFileW(name.c_str());
        throw;
    }
    return true;
}

int removeFile(const NativePath &path)
{
    if (DeleteFileW(extended(path).c_str()))
        return 0;
    const DWORD error = GetLastError();
    errno = isBusy(error) ? EBUSY : errnoFor(error);
    return -1;
}

EntryKind entryKind(const NativePath &path)
{
    const DWORD attributes = GetFileAttributesW(extended(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return isMissing(GetLastError()) ? EntryKind::Missing : EntryKind::Other;
    if (attributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE))
        return EntryKind::Other;
    return attributes & FILE_ATTRIBUTE_DIRECTORY ? EntryKind::Directory : EntryKind::File;
}

bool fileIsThere(const NativePath &path)
{
    const HANDLE file = CreateFileW(extended(path).c_str(), FILE_READ_ATTRIBUTES, ShareAll, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    CloseHandle(file);
    return true;
}

void makeDirectory(const NativePath &path, Permissions)
{
    // The directory takes the rights of the one it is made in, as a new file
    // does: on a class share, the class's.
    if (!CreateDirectoryW(extended(path).c_str(), nullptr))
        failWithLastError("mkdir", path);
}

int renameEntry(const NativePath &from, const NativePath &to)
{
    // A file at `to` is replaced; Windows never replaces a directory, so a
    // lock directory in place makes the rename of another fail.
    const std::wstring source = extended(from);
    const DWORD attributes = GetFileAttributesW(source.c_str());
    const DWORD flags = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)
                            ? MOVEFILE_WRITE_THROUGH
                            : MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH;
    if (MoveFileExW(source.c_str(), extended(to).c_str(), flags))
        return 0;
    const DWORD error = GetLastError();
    errno = error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS ? EEXIST
            : isBusy(error)                                            ? EBUSY
                                                                       : errnoFor(error);
    return -1;
}

int removeDirectory(const NativePath &path)
{
    if (RemoveDirectoryW(extended(path).c_str()))
        return 0;
    const DWORD error = GetLastError();
    errno = error == ERROR_DIR_NOT_EMPTY ? ENOTEMPTY : isBusy(error) ? EBUSY : errnoFor(error);
    return -1;
}
