#include "output_dir.hpp"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <random>

#include "input_files.hpp"
#include "whole_file.hpp"

namespace fs = std::filesystem;

namespace tcsim {

namespace {

const char MANIFEST[] = ".tcsim-written";
const char LOCK[] = ".tcsim-lock";
// The list of a run's names is a few hundred bytes; anything near this bound
// was not written by tcsim.
const std::size_t MANIFEST_LIMIT = 1 << 20;

// A listed name is only ever one element directly in DIR: a list edited by
// hand cannot lead tcsim to remove anything elsewhere.
bool is_plain_name(const std::string &name) {
    return !name.empty() && name != "." && name != ".." && name != MANIFEST && name != LOCK &&
           name.find('/') == std::string::npos && name.find('\\') == std::string::npos;
}

// What a name in DIR is, seen without following a link.
enum class Kind { missing, file, folder, other };

Kind kind_of(const fs::path &path) {
    std::error_code failed;
    fs::file_status st = fs::symlink_status(path, failed);
    if (!fs::exists(st)) return failed && failed != std::errc::no_such_file_or_directory ? Kind::other : Kind::missing;
    if (fs::is_regular_file(st)) return Kind::file;
    if (fs::is_directory(st)) return Kind::folder;
    return Kind::other;  // a link, a pipe, a device, a socket
}

std::string not_a_file(const fs::path &path) {
    return path.string() +
           " is not a regular file (a link, a pipe or a device?); tcsim reads and writes only "
           "files of its own there: remove it or choose another output folder";
}

#ifdef _WIN32
// Opened without sharing: a second run's open fails until this process ends.
bool lock_folder(const fs::path &dir, std::string &error) {
    fs::path lock = dir / LOCK;
    HANDLE handle = CreateFileW(lock.wstring().c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        DWORD code = GetLastError();
        error =
            code == ERROR_SHARING_VIOLATION
                ? dir.string() + " is in use by another tcsim run; wait for it to end or choose another output folder"
                : "cannot lock " + lock.string() + " (error " + std::to_string(code) + ")";
        return false;
    }
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(handle, &info) ||
        (info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY))) {
        CloseHandle(handle);
        error = not_a_file(lock);
        return false;
    }
    return true;  // the handle stays open, and the folder locked, until the process ends
}
#else
// An exclusive lock on DIR/.tcsim-lock, held until the process ends; the
// descriptor is not inherited by the programs a run starts.
bool lock_folder(const fs::path &dir, std::string &error) {
    fs::path lock = dir / LOCK;
    int fd = ::open(lock.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
    struct stat st;
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        int code = errno;
        if (fd >= 0) ::close(fd);
        error = fd >= 0 || code == ELOOP || code == ENXIO ? not_a_file(lock)
                                                          : "cannot lock " + lock.string() + ": " + std::strerror(code);
        return false;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        int code = errno;
        ::close(fd);
        error =
            code == EWOULDBLOCK
                ? dir.string() + " is in use by another tcsim run; wait for it to end or choose another output folder"
                : "cannot lock " + lock.string() + ": " + std::strerror(code);
        return false;
    }
    return true;  // the descriptor stays open, and the folder locked, until the process ends
}
#endif

// The names the last run listed. False with `error` when the list is there
// but is not a plain file of tcsim's size.
bool read_manifest(const fs::path &dir, std::vector<OutputEntry> &entries, std::string &error) {
    fs::path path = dir / MANIFEST;
    std::string text;
    switch (read_own_file(path.string(), MANIFEST_LIMIT, text)) {
    case OwnFile::missing: return true;
    case OwnFile::read: break;
    case OwnFile::not_regular: error = not_a_file(path); return false;
    case OwnFile::too_large:
        error = path.string() + " is larger than tcsim writes it; remove it or choose another output folder";
        return false;
    case OwnFile::unreadable: error = "cannot read " + path.string(); return false;
    }
    std::size_t from = 0;
    while (from < text.size()) {
        std::size_t end = text.find('\n', from);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(from, end - from);
        from = end + 1;
        bool folder = !line.empty() && line.back() == '/';
        if (folder) line.pop_back();
        if (is_plain_name(line)) entries.push_back({line, folder});
    }
    return true;
}

std::string manifest_text(const std::vector<OutputEntry> &entries) {
    std::string text;
    for (const OutputEntry &e : entries) text += e.name + (e.folder ? "/" : "") + "\n";
    return text;
}

bool listed_as(const std::vector<OutputEntry> &listed, const OutputEntry &e, Kind kind) {
    for (const OutputEntry &l : listed)
        if (l.name == e.name) return (l.folder ? Kind::folder : Kind::file) == kind;
    return false;
}

// Every planned name is free, or holds what the last run wrote there in the
// form it wrote it. Nothing is removed before all of them are checked.
bool check_planned(const fs::path &dir, const std::vector<OutputEntry> &listed, const std::vector<OutputEntry> &planned,
                   std::string &error) {
    for (const OutputEntry &e : planned) {
        fs::path path = dir / e.name;
        Kind kind = kind_of(path);
        if (kind == Kind::missing || listed_as(listed, e, kind)) continue;
        error = kind == Kind::other && !e.folder
                    ? not_a_file(path)
                    : path.string() + " was not written by tcsim; remove it or choose another output folder";
        return false;
    }
    return true;
}

// A folder only when it is one, a file only when it is one: a name whose kind
// changed since the run was not made by tcsim in that form.
void remove_entry(const fs::path &dir, const OutputEntry &e) {
    std::error_code ignored;
    fs::path path = dir / e.name;
    Kind kind = kind_of(path);
    if (e.folder && kind == Kind::folder)
        fs::remove_all(path, ignored);
    else if (!e.folder && kind == Kind::file)
        fs::remove(path, ignored);
}

}  // namespace

bool prepare_output_dir(const std::string &dir, const std::vector<OutputEntry> &planned, std::string &error) {
    std::error_code failed;
    fs::create_directories(dir, failed);
    if (failed || !fs::is_directory(dir)) {
        error = "cannot make the output folder " + dir + (failed ? ": " + failed.message() : "");
        return false;
    }
    if (!lock_folder(dir, error)) return false;
    std::vector<OutputEntry> listed;
    if (!read_manifest(dir, listed, error) || !check_planned(dir, listed, planned, error)) return false;
    for (const OutputEntry &e : listed) remove_entry(dir, e);
    fs::path manifest = fs::path(dir) / MANIFEST;
    if (!write_own_file(manifest.string(), manifest_text(planned))) {
        error = "cannot write " + manifest.string();
        return false;
    }
    return true;
}

namespace {

// The .gitignore of a work tree's top is read only this far: a line that
// ignores a folder of the top is near its beginning in any tree a person
// keeps.
const std::size_t GITIGNORE_LIMIT = 1 << 20;

// Whether the top-level .gitignore ignores the folder `first` of the top, by
// a line that names it alone: "first", "first/", "/first" or "/first/".
bool ignored_at_top(const fs::path &top, const std::string &first) {
    std::string text;
    if (read_own_file((top / ".gitignore").string(), GITIGNORE_LIMIT, text) != OwnFile::read) return false;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        start = end == std::string::npos ? text.size() : end + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty() && line.front() == '/') line.erase(0, 1);
        if (!line.empty() && line.back() == '/') line.pop_back();
        if (line == first) return true;
    }
    return false;
}

// The nearest folder at or above `dir` that holds a ".git" (a folder, or
// the file a linked work tree has), or the empty path.
fs::path work_tree_of(const fs::path &dir) {
    std::error_code failed;
    for (fs::path at = dir; !at.empty(); at = at.parent_path()) {
        if (fs::exists(at / ".git", failed)) return at;
        if (at == at.parent_path()) break;
    }
    return {};
}

}  // namespace

std::string output_dir_warning(const std::string &dir, const std::string &build_dir) {
    std::error_code failed;
    fs::path out = fs::weakly_canonical(fs::absolute(dir, failed), failed);
    if (failed) return {};
    fs::path top = work_tree_of(out);
    if (!top.empty()) {
        fs::path below = out.lexically_relative(top);
        std::string first = below.empty() || below == "." ? std::string() : below.begin()->string();
        if (first.empty() || !ignored_at_top(top, first))
            return dir + " lies inside the git work tree " + top.string() +
                   ", where the run's outputs would show among its changes: choose a folder outside it, or ignore "
                   "the folder in the tree's .gitignore";
    }
    if (!build_dir.empty() && fs::exists(fs::path(build_dir) / "CMakeCache.txt", failed) &&
        lies_inside(out.string(), build_dir))
        return dir + " lies inside the build tree " + fs::weakly_canonical(build_dir, failed).string() +
               " that tcsim runs from, where the next clean build would remove the run's outputs: choose a folder "
               "outside it";
    return {};
}

std::string make_fresh_folder(const std::string &prefix) {
    std::error_code failed;
    fs::path temp = fs::temp_directory_path(failed);
    if (failed) return {};
#ifdef _WIN32
    // create_directory makes the folder only when no one has the name.
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        char suffix[8];
        std::snprintf(suffix, sizeof suffix, "%06x", static_cast<unsigned>(random()) & 0xFFFFFFu);
        fs::path folder = temp / (prefix + "-" + suffix);
        if (fs::create_directory(folder, failed)) return folder.string();
    }
    return {};
#else
    std::string pattern = (temp / (prefix + "-XXXXXX")).string();
    return ::mkdtemp(pattern.data()) ? pattern : std::string();
#endif
}

}  // namespace tcsim
