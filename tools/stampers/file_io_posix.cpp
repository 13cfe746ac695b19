// file_io_posix.cpp - the stand-ins' command line and files on POSIX.
#include "file_io.hpp"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

std::vector<std::string> program_arguments(int argc, char **argv) {
    std::vector<std::string> arguments;
    for (int i = 1; i < argc; ++i) arguments.push_back(argv[i]);
    return arguments;
}

// The bytes of the command line name the file, whatever they encode.
std::filesystem::path native_path(const std::string &path) {
    return path;
}

ReadStatus read_file_bounded(const std::string &path, size_t max_size, std::string &bytes) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return ReadStatus::unreadable;
    // The size the file system tells refuses a large file before it is read
    // and spares the copies of a growing buffer; it is only a hint (the file
    // may change meanwhile), the reads below decide.
    struct stat st;
    size_t told = fstat(fd, &st) == 0 && st.st_size > 0 ? static_cast<size_t>(st.st_size) : 0;
    if (told > max_size) {
        close(fd);
        return ReadStatus::too_large;
    }
    std::string all;
    all.reserve(told);
    ReadStatus status = ReadStatus::ok;
    char chunk[64 * 1024];
    for (;;) {
        ssize_t n = read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            status = ReadStatus::unreadable;
            break;
        }
        if (n == 0) break;
        if (static_cast<size_t>(n) > max_size - all.size()) {
            status = ReadStatus::too_large;
            break;
        }
        all.append(chunk, static_cast<size_t>(n));
    }
    close(fd);
    if (status == ReadStatus::ok) bytes = std::move(all);
    return status;
}

namespace {

bool write_all(int fd, const std::string &bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

bool replace_file(const std::string &path, const std::string &bytes) {
    struct stat original;
    if (stat(path.c_str(), &original) != 0) return false;
    std::vector<char> temp(path.begin(), path.end());
    const char suffix[] = ".XXXXXX";
    temp.insert(temp.end(), suffix, suffix + sizeof suffix);
    int fd = mkstemp(temp.data());
    if (fd < 0) return false;
    bool ok = write_all(fd, bytes) && fchmod(fd, original.st_mode & 07777) == 0 && fsync(fd) == 0;
    ok = close(fd) == 0 && ok;
    ok = ok && rename(temp.data(), path.c_str()) == 0;
    if (!ok) unlink(temp.data());
    return ok;
}
