// The outside programs of a run. The libraries start their programs through
// the real process layer, which finds a name on the search path and a
// dashboard by its path under tc_root; so a run withholds a program by
// leaving it out of where the layer looks, and makes one fail to start by
// putting in its place a file that is marked executable but that the
// system cannot load. Nothing of the deliverables or the layer changes. On
// Windows the layer asks the host for a stand-in before it hands a script to
// the script host, and a job the run laid out gets the stand-in beside it.
#include "programs.hpp"

#include <sys/stat.h>
#ifndef _WIN32
#include <unistd.h>
#endif

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "runner.hpp"

namespace tcsim {

namespace {

namespace fs = std::filesystem;

#ifdef _WIN32
const char PATH_SEPARATOR = ';';
#else
const char PATH_SEPARATOR = ':';
#endif

// Neither a program the system loads nor a script with an interpreter line:
// starting it fails in the system's own start call (ENOEXEC on POSIX,
// ERROR_BAD_EXE_FORMAT on Windows), as for a damaged installation.
const char UNSTARTABLE_CONTENT[] = "not a program: this run's scenario makes it fail to start\n";

// A folder of the search path is mirrored entry by entry; one larger than
// this is no folder of programs a run should copy the look of.
const std::size_t MIRROR_LIMIT = 100000;

bool named(const std::vector<std::string> &names, const std::string &name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

std::vector<std::string> file_names_in(const std::string &dir) {
    std::vector<std::string> names;
    std::error_code failed;
    for (fs::directory_iterator it(dir, failed), end; !failed && it != end; it.increment(failed))
        names.push_back(it->path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::string listed(const std::vector<std::string> &names) {
    std::string list;
    for (const std::string &n : names) list += (list.empty() ? "" : ", ") + n;
    return list;
}

// The file the process layer looks for when asked for `name`: on Windows a
// name without extension stands for NAME.exe.
std::string program_file_name(const std::string &name) {
#ifdef _WIN32
    if (name.find('.') == std::string::npos) return name + ".exe";
#endif
    return name;
}

// What the process layer would take for a program in `dir`.
bool holds_program(const std::string &dir, const std::string &name) {
    std::string path = (dir.empty() ? std::string(".") : dir) + "/" + program_file_name(name);
    struct stat st;
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
#ifdef _WIN32
    return true;
#else
    return ::access(path.c_str(), X_OK) == 0;
#endif
}

bool write_unstartable(const fs::path &file) {
    std::error_code failed;
    fs::remove(file, failed);
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out << UNSTARTABLE_CONTENT;
        if (!out) return false;
    }
    fs::permissions(file,
                    fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read |
                        fs::perms::others_exec,
                    failed);
    return !failed;
}

std::vector<std::string> split_search_path(const std::string &path) {
    std::vector<std::string> dirs;
    std::size_t start = 0;
    for (std::size_t sep; (sep = path.find(PATH_SEPARATOR, start)) != std::string::npos; start = sep + 1)
        dirs.push_back(path.substr(start, sep - start));
    dirs.push_back(path.substr(start));
    return dirs;
}

// The stand-ins a run may start, each a link in DIR/programs to the build's
// own, but those the scenario withholds or spoils. On Windows each is a
// copy: a symbolic link there needs a privilege a server account seldom
// has, and mingw-w64's C++ library makes none.
void link_standins(const ProgramsSpec &programs, const RunOptions &options, const std::string &dir) {
    std::error_code failed;
    fs::create_directories(dir, failed);
    for (const std::string &name : file_names_in(options.standins_dir)) {
        if (named(programs.without, name) || named(programs.fail_to_start, name)) continue;
#ifdef _WIN32
        fs::copy_file(fs::path(options.standins_dir) / name, fs::path(dir) / name, fs::copy_options::overwrite_existing,
                      failed);
#else
        fs::create_symlink(fs::absolute(fs::path(options.standins_dir) / name, failed), fs::path(dir) / name, failed);
#endif
    }
}

// The programs of the installation folder are started by their path: one
// withheld is not there, one spoiled is there and cannot start.
bool treat_tc_root_programs(const ProgramsSpec &programs, const std::string &bin, std::string &error) {
    std::vector<std::string> present = file_names_in(bin);
    for (const std::string &name : programs.without)
        if (named(present, name)) {
            std::error_code failed;
            fs::remove(fs::path(bin) / name, failed);
        }
    for (const std::string &name : programs.fail_to_start)
        if (named(present, name) && !write_unstartable(fs::path(bin) / name)) {
            error = "cannot put the program that fails to start in place of " + bin + "/" + name;
            return false;
        }
    return true;
}

// A folder of the search path that holds a withheld program: on POSIX a
// folder of links to everything it holds but the withheld programs takes
// its place, so that all else is found as before; on Windows, where a run
// makes no links, the folder is left off the search path.
bool mirror_without(const std::string &dir, const std::vector<std::string> &withheld, const std::string &mirror,
                    std::vector<std::string> &search_path, std::string &error) {
#ifdef _WIN32
    (void)mirror;
    (void)error;
    (void)dir;
    (void)withheld;
    return true;
#else
    std::vector<std::string> entries = file_names_in(dir.empty() ? "." : dir);
    if (entries.size() > MIRROR_LIMIT) {
        error = "the folder " + dir + " of the search path holds a program the scenario withholds and more than " +
                std::to_string(MIRROR_LIMIT) + " entries, too many to copy the look of";
        return false;
    }
    std::error_code failed;
    fs::create_directories(mirror, failed);
    fs::path from = fs::absolute(dir.empty() ? "." : dir, failed);
    for (const std::string &entry : entries) {
        bool left_out = false;
        for (const std::string &name : withheld) left_out = left_out || entry == program_file_name(name);
        if (!left_out) fs::create_symlink(from / entry, fs::path(mirror) / entry, failed);
    }
    search_path.push_back(mirror);
    return true;
#endif
}

// The run's search path as it is put together, folder by folder: each as
// given, but those holding a withheld program, which give way to their
// mirrors (DIR/programs/without-N).
struct SearchPath {
    std::vector<std::string> withheld;
    std::string programs_dir;
    std::vector<std::string> folders;
    std::vector<std::string> found;  // the withheld programs met on the way
    int mirrors = 0;

    bool add(const std::vector<std::string> &dirs, std::string &error) {
        for (const std::string &dir : dirs) {
            std::vector<std::string> held;
            for (const std::string &name : withheld)
                if (holds_program(dir, name)) held.push_back(name);
            if (held.empty()) {
                folders.push_back(dir);
                continue;
            }
            found.insert(found.end(), held.begin(), held.end());
            std::string mirror = programs_dir + "/without-" + std::to_string(++mirrors);
            if (!mirror_without(dir, held, mirror, folders, error)) return false;
        }
        return true;
    }
};

#ifdef _WIN32
// The run's DIR/programs, absolute, once prepare_programs has laid it out.
fs::path &laid_out_programs() {
    static fs::path folder;
    return folder;
}
#endif

}  // namespace

#ifdef _WIN32
std::wstring stand_in_for_job(const std::wstring &script) {
    const fs::path &folder = laid_out_programs();
    std::error_code failed;
    fs::path job = fs::absolute(fs::path(script), failed).lexically_normal();
    if (folder.empty() || failed || job.parent_path() != folder) return {};
    fs::path program = folder / (job.stem().wstring() + L".exe");
    if (!fs::is_regular_file(program, failed)) return {};
    return program.wstring();
}
#endif

bool prepare_programs(const ProgramsSpec &programs, const RunOptions &options, std::string &error) {
    std::string programs_dir = options.out_dir + "/programs";
    std::string tc_root_bin = options.out_dir + "/tc_root/bin";
    std::vector<std::string> standins = file_names_in(options.standins_dir);
    std::vector<std::string> tc_root_programs = file_names_in(tc_root_bin);
    link_standins(programs, options, programs_dir);
#ifdef _WIN32
    std::error_code unresolved;
    laid_out_programs() = fs::absolute(programs_dir, unresolved).lexically_normal();
#endif
    if (!treat_tc_root_programs(programs, tc_root_bin, error)) return false;

    // The rest are programs found by name: withheld along the search path,
    // spoiled in a folder that comes before every other.
    std::vector<std::string> withheld, spoiled;
    for (const std::string &name : programs.without)
        if (!named(standins, name) && !named(tc_root_programs, name)) withheld.push_back(name);
    for (const std::string &name : programs.fail_to_start)
        if (!named(tc_root_programs, name)) spoiled.push_back(name);

    SearchPath search_path;
    search_path.withheld = withheld;
    search_path.programs_dir = programs_dir;
    if (!spoiled.empty()) {
        std::string unstartable = programs_dir + "/unstartable";
        std::error_code failed;
        fs::create_directories(unstartable, failed);
        for (const std::string &name : spoiled)
            if (!write_unstartable(fs::path(unstartable) / program_file_name(name))) {
                error = "cannot put the program that fails to start in place of " + name + " in " + unstartable;
                return false;
            }
        search_path.folders.push_back(unstartable);
    }
    const char *inherited = std::getenv("PATH");
    if (!search_path.add(programs.first, error) || !search_path.add(options.program_dirs, error)) return false;
    search_path.folders.push_back(programs_dir);
    if (inherited && !search_path.add(split_search_path(inherited), error)) return false;
    for (const std::string &name : withheld)
        if (!named(search_path.found, name)) {
            error = "\"programs\" leaves out \"" + name + "\", which is no stand-in (there are: " + listed(standins) +
                    "), no file of tc_root/bin (there are: " + listed(tc_root_programs) +
                    ") and no program on the search path";
            return false;
        }

    std::string path;
    for (std::size_t i = 0; i < search_path.folders.size(); ++i)
        path += (i ? std::string(1, PATH_SEPARATOR) : std::string()) + search_path.folders[i];
#ifdef _WIN32
    ::_putenv_s("PATH", path.c_str());
#else
    ::setenv("PATH", path.c_str(), 1);
#endif
    return true;
}

}  // namespace tcsim
