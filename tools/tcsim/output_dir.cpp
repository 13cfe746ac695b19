#include "output_dir.hpp"

#ifndef _WIN32
#include <stdlib.h>
#endif

#include <filesystem>
#include <fstream>
#include <random>

namespace fs = std::filesystem;

namespace tcsim {

namespace {

const char MANIFEST[] = ".tcsim-written";

// A listed name is only ever one element directly in DIR: a list edited by
// hand cannot lead tcsim to remove anything elsewhere.
bool is_plain_name(const std::string &name) {
    return !name.empty() && name != "." && name != ".." && name != MANIFEST &&
           name.find('/') == std::string::npos && name.find('\\') == std::string::npos;
}

std::vector<OutputEntry> read_manifest(const fs::path &dir) {
    std::vector<OutputEntry> entries;
    std::ifstream in(dir / MANIFEST);
    std::string line;
    while (std::getline(in, line)) {
        bool folder = !line.empty() && line.back() == '/';
        if (folder) line.pop_back();
        if (is_plain_name(line)) entries.push_back({line, folder});
    }
    return entries;
}

bool write_manifest(const fs::path &dir, const std::vector<OutputEntry> &entries) {
    std::ofstream out(dir / MANIFEST, std::ios::trunc);
    for (const OutputEntry &e : entries) out << e.name << (e.folder ? "/" : "") << "\n";
    out.flush();
    return static_cast<bool>(out);
}

// A folder only when it is one, a file only when it is not: a name whose kind
// changed since the run was not made by tcsim in that form.
void remove_entry(const fs::path &dir, const OutputEntry &e) {
    std::error_code ignored;
    fs::path path = dir / e.name;
    fs::file_status st = fs::symlink_status(path, ignored);
    if (e.folder && fs::is_directory(st)) fs::remove_all(path, ignored);
    else if (!e.folder && !fs::is_directory(st)) fs::remove(path, ignored);
}

}  // namespace

bool prepare_output_dir(const std::string &dir, const std::vector<OutputEntry> &planned, std::string &error) {
    std::error_code failed;
    fs::create_directories(dir, failed);
    if (failed || !fs::is_directory(dir)) {
        error = "cannot make the output folder " + dir + (failed ? ": " + failed.message() : "");
        return false;
    }
    for (const OutputEntry &e : read_manifest(dir)) remove_entry(dir, e);
    for (const OutputEntry &e : planned) {
        fs::path path = fs::path(dir) / e.name;
        if (fs::exists(fs::symlink_status(path, failed))) {
            error = path.string() + " was not written by tcsim; remove it or choose another output folder";
            return false;
        }
    }
    if (!write_manifest(dir, planned)) {
        error = "cannot write " + (fs::path(dir) / MANIFEST).string();
        return false;
    }
    return true;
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
