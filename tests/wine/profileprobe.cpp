// SPDX-License-Identifier: GPL-3.0-or-later
// Reads the ranks of one table of a score file through Windows' own profile
// API, as every other Windows program reads the file:
//   profileprobe.exe FILE SECTION
// prints, for each key "1" to "20" of SECTION, one line "<key>=<hex>": the
// value's bytes in the ANSI code page, as GetPrivateProfileStringA returns
// them into a buffer of 2048 bytes, in hexadecimal.
#include <windows.h>

#include <cstdio>
#include <string>

int main(int argc, char *argv[])
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: profileprobe FILE SECTION\n");
        return 2;
    }
    for (int rank = 1; rank <= 20; ++rank) {
        const std::string key = std::to_string(rank);
        char value[2048];
        const DWORD length = GetPrivateProfileStringA(argv[2], key.c_str(), "", value, sizeof value, argv[1]);
        std::printf("%s=", key.c_str());
        for (DWORD i = 0; i < length; ++i)
            std::printf("%02x", static_cast<unsigned char>(value[i]));
        std::printf("\n");
    }
    return 0;
}
