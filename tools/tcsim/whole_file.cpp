/*
 * Reads and writes files whole or in stretches, refusing names that are not plain files. The
 * Windows half looks at the name first and then opens a stream. The POSIX half opens first and
 * checks the descriptor it got, so the check and the bytes concern the same file. The functions
 * after the platform split rest on whichever half was compiled, so both must offer the same reader
 * class and the same two core functions.
 */
#include "whole_file.hpp"

#ifdef _WIN32
#include <filesystem>
#include <fstream>
#include <sstream>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#endif

#include <cstdint>
#include <ostream>
#include <streambuf>
#include <limits>

namespace tcsim {

#ifdef _WIN32

namespace fs = std::filesystem;

namespace {

// What the name is, without following a link: a plain file, nothing, or
// something else.
OwnFile kind_of(const std::string &path) {
    // The error_code overload keeps a failed lookup from throwing; a status that could not be
    // determined counts as missing, like a name that is not there.
    std::error_code failed;
    fs::file_status st = fs::symlink_status(fs::path(path), failed);
    if (!fs::exists(st)) return OwnFile::missing;
    return fs::is_regular_file(st) ? OwnFile::read : OwnFile::not_regular;
}

}  // namespace

// Reads into `buffer`, returns the count of bytes read, 0 at the end and
// -1 when reading failed.
class OwnFileReader {
public:
    explicit OwnFileReader(const std::string &path) {
        if (kind_of(path) == OwnFile::read) in_.open(path, std::ios::binary);
    }
    bool open() const { return in_.is_open(); }
    long read(char *buffer, std::size_t size) {
        // A short read at the end sets eofbit and failbit but not badbit, so its bytes still
        // count: a 10-byte file gives 10, then 0.
        in_.read(buffer, static_cast<std::streamsize>(size));
        return in_.bad() ? -1 : static_cast<long>(in_.gcount());
    }

private:
    std::ifstream in_;
};

OwnFile read_own_file(const std::string &path, std::size_t limit, std::string &content) {
    OwnFile kind = kind_of(path);
    if (kind != OwnFile::read) return kind;
    std::error_code failed;
    std::uintmax_t size = fs::file_size(fs::path(path), failed);
    if (failed) return OwnFile::unreadable;
    if (size > limit) return OwnFile::too_large;
    std::ifstream in(path, std::ios::binary);
    if (!in) return OwnFile::unreadable;
    std::ostringstream text;
    text << in.rdbuf();
    content = text.str();
    // Measured again because the file may have grown since its size was taken.
    return content.size() > limit ? OwnFile::too_large : OwnFile::read;
}

bool write_own_file(const std::string &path, const std::function<void(std::ostream &)> &write) {
    OwnFile kind = kind_of(path);
    if (kind != OwnFile::read && kind != OwnFile::missing) return false;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    write(out);
    // Flushed before the test, so that a failure to write buffered bytes shows in the stream's
    // state.
    out.flush();
    return static_cast<bool>(out);
}

#else

class OwnFileReader {
public:
    explicit OwnFileReader(const std::string &path) {
        fd_ = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        struct stat st;
        // The descriptor is kept only for a regular file, so open() answers for both the opening
        // and the kind.
        if (fd_ >= 0 && (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode))) {
            ::close(fd_);
            fd_ = -1;
        }
    }
    ~OwnFileReader() {
        if (fd_ >= 0) ::close(fd_);
    }
    // A copy would close the same descriptor twice.
    OwnFileReader(const OwnFileReader &) = delete;
    OwnFileReader &operator=(const OwnFileReader &) = delete;
    bool open() const { return fd_ >= 0; }
    long read(char *buffer, std::size_t size) {
        for (;;) {
            ssize_t n = ::read(fd_, buffer, size);
            if (n >= 0 || errno != EINTR) return static_cast<long>(n);
        }
    }

private:
    int fd_ = -1;
};

OwnFile read_own_file(const std::string &path, std::size_t limit, std::string &content) {
    // O_NONBLOCK: opening a pipe returns at once instead of waiting for a writer.
    int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    // With O_NOFOLLOW, a link as the last part of the path fails with ELOOP, hence not_regular.
    if (fd < 0) return errno == ENOENT ? OwnFile::missing : errno == ELOOP ? OwnFile::not_regular : OwnFile::unreadable;
    struct stat st;
    OwnFile result = OwnFile::read;
    if (::fstat(fd, &st) != 0)
        result = OwnFile::unreadable;
    else if (!S_ISREG(st.st_mode))
        result = OwnFile::not_regular;
    else if (static_cast<std::uintmax_t>(st.st_size) > limit)
        result = OwnFile::too_large;
    std::string text;
    char buffer[65536];
    // The limit is held against the bytes that arrive, not just the size from fstat: with a limit
    // of 100 and 90 bytes held, a read of 20 ends as too_large.
    while (result == OwnFile::read) {
        ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0)
            result = OwnFile::unreadable;
        else if (got == 0)
            break;
        else if (text.size() + static_cast<std::size_t>(got) > limit)
            result = OwnFile::too_large;
        else
            text.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fd);
    // Handed over only after a complete read; on any other result the caller's string stays as it
    // was.
    if (result == OwnFile::read) content = std::move(text);
    return result;
}

namespace {

// A stream's bytes into a file descriptor, 64 KiB at a time; a failed write
// fails the stream.
class DescriptorBuffer : public std::streambuf {
public:
    explicit DescriptorBuffer(int fd) : fd_(fd) { setp(buffer_, buffer_ + sizeof buffer_); }

protected:
    // Called when the buffer is full: empties it, then stores the byte that did not fit. An eof
    // argument brings no byte, and not_eof turns it into a value that does not signal failure.
    int_type overflow(int_type c) override {
        if (!drain()) return traits_type::eof();
        if (!traits_type::eq_int_type(c, traits_type::eof())) {
            *pptr() = traits_type::to_char_type(c);
            pbump(1);
        }
        return traits_type::not_eof(c);
    }
    int sync() override { return drain() ? 0 : -1; }

private:
    bool drain() {
        std::size_t size = static_cast<std::size_t>(pptr() - pbase());
        // write may take fewer bytes than offered: if 4096 of 65536 go out, the next round offers
        // the remaining 61440.
        for (std::size_t done = 0; done < size;) {
            ssize_t put = ::write(fd_, pbase() + done, size - done);
            if (put < 0 && errno == EINTR) continue;
            if (put <= 0) return false;
            done += static_cast<std::size_t>(put);
        }
        setp(buffer_, buffer_ + sizeof buffer_);
        return true;
    }

    int fd_;
    char buffer_[65536];
};

}  // namespace

bool write_own_file(const std::string &path, const std::function<void(std::ostream &)> &write) {
    // Opened without O_TRUNC: the content is dropped by ftruncate below, once fstat has shown a
    // regular file.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    struct stat st;
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::ftruncate(fd, 0) == 0;
    if (ok) {
        DescriptorBuffer buffer(fd);
        std::ostream out(&buffer);
        write(out);
        // DescriptorBuffer does not drain on destruction, so without this flush the last bytes
        // would be lost.
        out.flush();
        ok = static_cast<bool>(out);
    }
    // close comes first in the condition so that it runs even when ok is already false.
    return ::close(fd) == 0 && ok;
}

#endif

bool write_own_file(const std::string &path, const std::string &content) {
    return write_own_file(path, [&](std::ostream &out) { out << content; });
}

bool read_own_file_by_lines(const std::string &path, const std::function<void(const std::string &)> &take) {
    OwnFileReader file(path);
    if (!file.open()) return false;
    std::string buffer(1 << 20, '\0'), stretch;
    for (long n; (n = file.read(buffer.data(), buffer.size())) != 0;) {
        if (n < 0) return false;
        // Bytes after the last line feed wait for the next read: "ab\ncd" hands over "ab\n" and
        // keeps "cd". A line longer than the buffer gathers here until its end arrives. If a later
        // read fails, the stretches before it have already been taken.
        stretch.append(buffer.data(), static_cast<std::size_t>(n));
        std::size_t cut = stretch.rfind('\n');
        if (cut == std::string::npos) continue;
        take(stretch.substr(0, cut + 1));
        stretch.erase(0, cut + 1);
    }
    if (!stretch.empty()) take(stretch);
    return true;
}

std::string read_whole_file(const std::string &path) {
    std::string content;
    read_own_file(path, std::numeric_limits<std::size_t>::max(), content);
    return content;
}

void write_whole_file(const std::string &path, const std::string &content) {
    write_own_file(path, content);
}

}  // namespace tcsim
