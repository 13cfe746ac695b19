// file_io.cpp - whole-file reading and the safe replacement of a document.
#include "file_io.hpp"

#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

// bytes is assigned only once the read has gone through, so a false return leaves the caller's
// string as it was.
bool read_whole_file(const std::string &path, std::string &bytes)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream all;
    all << in.rdbuf();
    if (in.bad())
        return false;
    bytes = all.str();
    return true;
}

namespace {

bool write_all(int fd, const std::string &bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        // write may take fewer bytes than asked: if 4 of 10 go out, the next pass starts at offset
        // 4 with 6 left.
        ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

bool replace_file(const std::string &path, const std::string &bytes)
{
    struct stat original;
    if (stat(path.c_str(), &original) != 0)
        return false;
    std::vector<char> temp(path.begin(), path.end());
    const char suffix[] = ".XXXXXX";
    // sizeof counts the closing NUL, which mkstemp needs to find the end of the template.
    temp.insert(temp.end(), suffix, suffix + sizeof suffix);
    int fd = mkstemp(temp.data());
    if (fd < 0)
        return false;
    // mkstemp creates the file for its owner alone, so the original's mode is copied; fsync comes
    // before the rename so that path never names data still unwritten.
    bool ok = write_all(fd, bytes) && fchmod(fd, original.st_mode & 07777) == 0 && fsync(fd) == 0;
    // close stands first so that it runs even after a failed step.
    ok = close(fd) == 0 && ok;
    ok = ok && rename(temp.data(), path.c_str()) == 0;
    if (!ok)
        unlink(temp.data());
    return ok;
}
