// SPDX-License-Identifier: GPL-3.0-or-later
// The floor of a save on Windows: the file read, written to a copy beside it,
// flushed, and moved over itself the way a save moves its new file.
#include "durablecopy.h"

#include <QDir>
#include <QFile>
#include <stdexcept>

#include <windows.h>

namespace bench {

void durableCopy(const QString &path)
{
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot open the score file");
    const QByteArray bytes = in.readAll();
    in.close();
    const std::wstring target = QDir::toNativeSeparators(path).toStdWString();
    const std::wstring copyPath = target + L".copy";
    const HANDLE copy = CreateFileW(copyPath.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                                    nullptr);
    if (copy == INVALID_HANDLE_VALUE)
        throw std::runtime_error("cannot make the copy");
    DWORD written = 0;
    const bool whole = WriteFile(copy, bytes.constData(), DWORD(bytes.size()), &written, nullptr)
                       && written == DWORD(bytes.size()) && FlushFileBuffers(copy);
    CloseHandle(copy);
    if (!whole || !MoveFileExW(copyPath.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        throw std::runtime_error("cannot finish the copy");
}

} // namespace bench
