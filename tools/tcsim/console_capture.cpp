/*
 * Points the process's standard output at a file for the length of a run and gives it back
 * afterwards. start() keeps a duplicate of the old descriptor in saved_fd_, mark() takes byte
 * offsets while the output goes to the file, and slice() reads the bytes between two offsets back
 * through a stream of its own.
 */
#include "console_capture.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <vector>

#ifndef O_BINARY
#define O_BINARY 0
#endif

namespace tcsim {

ConsoleCapture::~ConsoleCapture() {
    stop();
}

bool ConsoleCapture::start(const std::string &path) {
    // Text printed before the capture still goes to the old output.
    std::fflush(stdout);
    // Binary on Windows: the console is kept byte for byte, and the standard
    // output takes the file's mode with its descriptor.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_BINARY, 0644);
    if (fd < 0) return false;
    saved_fd_ = ::dup(STDOUT_FILENO);
    ::dup2(fd, STDOUT_FILENO);
    ::close(fd);
    path_ = path;
    return true;
}

long ConsoleCapture::mark() {
    // Without the flush, the offset would miss text still held in stdio's buffer.
    std::fflush(stdout);
    return static_cast<long>(::lseek(STDOUT_FILENO, 0, SEEK_CUR));
}

void ConsoleCapture::stop() {
    // A negative saved_fd_ means nothing is captured, so the destructor after a stop() does
    // nothing.
    if (saved_fd_ < 0) return;
    std::fflush(stdout);
    ::dup2(saved_fd_, STDOUT_FILENO);
    ::close(saved_fd_);
    saved_fd_ = -1;
}

std::string ConsoleCapture::slice(long from, long to) const {
    std::ifstream in(path_, std::ios::binary);
    if (!in || to <= from) return {};
    in.seekg(from);
    std::string bytes(static_cast<std::size_t>(to - from), '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // A range that runs past the end of the file is cut to the bytes really read.
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    return bytes;
}

}  // namespace tcsim
