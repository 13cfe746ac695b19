// file_io_windows.cpp - the stand-ins' command line and files on Windows,
// with the guarantees of the POSIX form: a file is read only up to the
// caller's bound, and a document is replaced by a complete new file renamed
// over it, or not at all.
#include "file_io.hpp"

#include <windows.h>

#include <shellapi.h>

#include <algorithm>
#include <random>

namespace {

// False for a text that is no Unicode (a lone surrogate).
bool utf8_of(const wchar_t *wide, std::string &text) {
    text.clear();
    int length = static_cast<int>(wcslen(wide));
    if (length == 0) return true;
    int n = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide, length, nullptr, 0, nullptr, nullptr);
    if (n <= 0) return false;
    text.resize(static_cast<size_t>(n));
    return WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide, length, &text[0], n, nullptr, nullptr) == n;
}

bool write_all(HANDLE file, const std::string &bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size() - done, 1u << 30));
        DWORD written = 0;
        if (!WriteFile(file, bytes.data() + done, chunk, &written, nullptr) || written == 0) return false;
        done += written;
    }
    return true;
}

// The attributes a new file takes over from the one it replaces.
const DWORD KEPT_ATTRIBUTES =
    FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

// A file of a name no other file has, beside target, made by this call
// alone (CREATE_NEW refuses any name that exists, a link's included).
HANDLE create_beside(const std::wstring &target, DWORD attributes, std::wstring &made) {
    static const wchar_t letters[] = L"abcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::wstring name = target + L".";
        for (int i = 0; i < 6; ++i) name += letters[random() % (sizeof letters / sizeof letters[0] - 1)];
        HANDLE file = CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                  attributes ? attributes : FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            made = name;
            return file;
        }
        if (GetLastError() != ERROR_FILE_EXISTS) return INVALID_HANDLE_VALUE;
    }
    return INVALID_HANDLE_VALUE;
}

}  // namespace

std::vector<std::string> program_arguments(int, char **) {
    int count = 0;
    LPWSTR *wide = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::string> arguments;
    if (!wide) return arguments;
    for (int i = 1; i < count; ++i) {
        std::string argument;
        if (!utf8_of(wide[i], argument)) {
            arguments.clear();
            break;
        }
        arguments.push_back(argument);
    }
    LocalFree(wide);
    return arguments;
}

std::filesystem::path native_path(const std::string &path) {
    return std::filesystem::u8path(path);
}

ReadStatus read_file_bounded(const std::string &path, size_t max_size, std::string &bytes) {
    HANDLE file = CreateFileW(native_path(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (file == INVALID_HANDLE_VALUE) return ReadStatus::unreadable;
    // As on POSIX, the size the file system tells is only a hint.
    LARGE_INTEGER size;
    size_t told = GetFileSizeEx(file, &size) && size.QuadPart > 0 ? static_cast<size_t>(size.QuadPart) : 0;
    if (told > max_size) {
        CloseHandle(file);
        return ReadStatus::too_large;
    }
    std::string all;
    all.reserve(told);
    ReadStatus status = ReadStatus::ok;
    char chunk[64 * 1024];
    for (;;) {
        DWORD n = 0;
        if (!ReadFile(file, chunk, sizeof chunk, &n, nullptr)) {
            status = ReadStatus::unreadable;
            break;
        }
        if (n == 0) break;
        if (n > max_size - all.size()) {
            status = ReadStatus::too_large;
            break;
        }
        all.append(chunk, n);
    }
    CloseHandle(file);
    if (status == ReadStatus::ok) bytes = std::move(all);
    return status;
}

bool replace_file(const std::string &path, const std::string &bytes) {
    std::wstring target = native_path(path).wstring();
    DWORD original = GetFileAttributesW(target.c_str());
    if (original == INVALID_FILE_ATTRIBUTES || (original & FILE_ATTRIBUTE_READONLY)) return false;
    std::wstring temp;
    HANDLE file = create_beside(target, original & KEPT_ATTRIBUTES, temp);
    if (file == INVALID_HANDLE_VALUE) return false;
    bool ok = write_all(file, bytes) && FlushFileBuffers(file);
    ok = CloseHandle(file) && ok;
    ok = ok && MoveFileExW(temp.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
    if (!ok) DeleteFileW(temp.c_str());
    return ok;
}
