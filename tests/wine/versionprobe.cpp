// SPDX-License-Identifier: GPL-3.0-or-later
// Reads a program's version information through Windows' own API, as
// Explorer reads it for the file's properties:
//   versionprobe.exe FILE
// prints "fixed FileVersion=a.b.c.d" and "fixed ProductVersion=a.b.c.d" from
// the fixed part, then "<name>=<value>" for each string of every translation
// that the file names, in UTF-8.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// A length of -1 makes the reported size include the terminating NUL, which the string's size
// leaves out.
std::string utf8(const wchar_t *text)
{
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string out(size > 0 ? size - 1 : 0, '\0');
    // A size of 1 means an empty text and 0 a failed conversion; both leave the result empty.
    if (size > 1)
        WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), size, nullptr, nullptr);
    return out;
}

} // namespace

int wmain(int argc, wchar_t *argv[])
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: versionprobe FILE\n");
        return 2;
    }
    DWORD ignored = 0;
    // A size of zero means no version resource or an unreadable file; it is checked together with
    // the read, so both end with the same message and exit code 1.
    const DWORD size = GetFileVersionInfoSizeW(argv[1], &ignored);
    std::vector<BYTE> data(size);
    if (size == 0 || !GetFileVersionInfoW(argv[1], 0, size, data.data())) {
        std::fprintf(stderr, "versionprobe: no version information (error %lu)\n", GetLastError());
        return 1;
    }
    VS_FIXEDFILEINFO *fixed = nullptr;
    UINT length = 0;
    // The sub-block "\\" names the root, which holds the fixed VS_FIXEDFILEINFO.
    if (!VerQueryValueW(data.data(), L"\\", reinterpret_cast<void **>(&fixed), &length) || !fixed) {
        std::fprintf(stderr, "versionprobe: no fixed version\n");
        return 1;
    }
    // Each pair of DWORDs holds four 16-bit parts, high word first: 0x00010002 and 0x00030004
    // print as 1.2.3.4.
    const auto print = [](const char *name, DWORD high, DWORD low) {
        std::printf("fixed %s=%u.%u.%u.%u\n", name, unsigned{HIWORD(high)}, unsigned{LOWORD(high)},
                    unsigned{HIWORD(low)}, unsigned{LOWORD(low)});
    };
    print("FileVersion", fixed->dwFileVersionMS, fixed->dwFileVersionLS);
    print("ProductVersion", fixed->dwProductVersionMS, fixed->dwProductVersionLS);
    // The Translation value is an array of language and code-page word pairs, and length gives its
    // size in bytes.
    struct Translation {
        WORD language;
        WORD codePage;
    } *translations = nullptr;
    // Without a translation table, length is zeroed so that the loop runs no times and only the
    // two fixed lines are printed.
    if (!VerQueryValueW(data.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void **>(&translations),
                        &length))
        length = 0;
    for (UINT i = 0; i < length / sizeof(Translation); ++i) {
        for (const wchar_t *name : {L"ProductName", L"ProductVersion", L"FileVersion", L"FileDescription",
                                    L"CompanyName", L"LegalCopyright"}) {
            wchar_t path[128];
            // Language and code page each become four lowercase hex digits: language 0x0407 with
            // code page 0x04E4 names the block "040704e4".
            swprintf(path, 128, L"\\StringFileInfo\\%04x%04x\\%ls", translations[i].language,
                     translations[i].codePage, name);
            wchar_t *value = nullptr;
            UINT chars = 0;
            // A string that a translation lacks is skipped, not printed empty.
            if (VerQueryValueW(data.data(), path, reinterpret_cast<void **>(&value), &chars) && value)
                std::printf("%s=%s\n", utf8(name).c_str(), utf8(value).c_str());
        }
    }
    return 0;
}
