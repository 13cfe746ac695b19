// What the client takes from the process's surroundings, as the vendor's
// client does: a variable of its environment (on Windows from the process's
// own block, which the C runtime's copy taken at start-up does not follow),
// and a configuration file it reads (only a regular file, never a pipe or a
// device that would hold a logon up, and never more than a bound).
#ifndef OCISUB_PROCESS_ENVIRONMENT_HPP
#define OCISUB_PROCESS_ENVIRONMENT_HPP

#include <cstddef>
#include <string>

#if defined(_WIN32)
#include <windows.h>

#include <filesystem>
#include <fstream>
#else
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#endif

namespace ocisub {

// The empty text when the variable is not set.
inline std::string environment_value(const char *name) {
#if defined(_WIN32)
    DWORD size = GetEnvironmentVariableA(name, nullptr, 0);
    if (size == 0) return "";
    std::string value(size, '\0');
    value.resize(GetEnvironmentVariableA(name, &value[0], size));
    return value;
#else
    const char *value = std::getenv(name);
    return value ? value : "";
#endif
}

enum class FileRead { read, absent, not_regular, too_large, failed };

// Reads the whole of the regular file at path into *content, refusing one
// longer than limit bytes. *why says what went wrong for not_regular,
// too_large and failed. The file is opened without waiting on it (a pipe
// without a writer would wait for one) and checked once open, so that what
// is read is what was checked.
inline FileRead read_regular_file(const std::string &path, size_t limit, std::string *content, std::string *why) {
    content->clear();
#if defined(_WIN32)
    std::error_code failed;
    std::filesystem::file_status status = std::filesystem::status(std::filesystem::u8path(path), failed);
    if (status.type() == std::filesystem::file_type::not_found) return FileRead::absent;
    if (failed) {
        *why = "cannot be read (" + failed.message() + ")";
        return FileRead::failed;
    }
    if (status.type() != std::filesystem::file_type::regular) {
        *why = "is not a regular file";
        return FileRead::not_regular;
    }
    std::ifstream in(std::filesystem::u8path(path), std::ios::binary);
    if (!in) {
        *why = "cannot be opened";
        return FileRead::failed;
    }
    char buffer[65536];
    while (in) {
        in.read(buffer, sizeof buffer);
        content->append(buffer, static_cast<size_t>(in.gcount()));
        if (content->size() > limit) {
            *why = "is larger than " + std::to_string(limit) + " bytes";
            return FileRead::too_large;
        }
    }
    if (in.bad()) {
        *why = "cannot be read";
        return FileRead::failed;
    }
    return FileRead::read;
#else
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        if (errno == ENOENT) return FileRead::absent;
        *why = std::string("cannot be opened (") + std::strerror(errno) + ")";
        return FileRead::failed;
    }
    struct stat status;
    FileRead result = FileRead::read;
    if (::fstat(fd, &status) != 0) {
        *why = std::string("cannot be read (") + std::strerror(errno) + ")";
        result = FileRead::failed;
    } else if (!S_ISREG(status.st_mode)) {
        *why = "is not a regular file";
        result = FileRead::not_regular;
    }
    char buffer[65536];
    while (result == FileRead::read) {
        ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            *why = std::string("cannot be read (") + std::strerror(errno) + ")";
            result = FileRead::failed;
        } else if (got == 0) {
            break;
        } else if (content->size() + static_cast<size_t>(got) > limit) {
            *why = "is larger than " + std::to_string(limit) + " bytes";
            result = FileRead::too_large;
        } else {
            content->append(buffer, static_cast<size_t>(got));
        }
    }
    ::close(fd);
    if (result != FileRead::read) content->clear();
    return result;
#endif
}

}  // namespace ocisub

#endif
