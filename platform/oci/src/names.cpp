// Connect identifiers from a names file, so that an ordinary client program
// reaches a staging database by its identifier as a site's program reaches
// a database through tnsnames.ora. The file is $TNS_ADMIN/tnsnames.ora, read
// at each logon that the host's registry does not answer:
//
//     # a comment
//     ERPDB = ERPDB.sqlite
//
// one identifier (letters, digits, "_", "-", "."; compared without letter
// case) and one database file a line, the file relative to the names file's
// folder and inside it. A file that breaks these rules is refused whole,
// with its line, rather than read in part: a rehearsal must not reach
// another database than the one named.
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>

#include "process_environment.hpp"
#include "ocisub.hpp"

namespace fs = std::filesystem;

namespace ocisub {

namespace {

const char names_file_name[] = "tnsnames.ora";

std::string trimmed(const std::string &s) {
    size_t begin = s.find_first_not_of(" \t\r");
    if (begin == std::string::npos) return "";
    return s.substr(begin, s.find_last_not_of(" \t\r") - begin + 1);
}

bool is_identifier(const std::string &name) {
    if (name.empty() || name.front() == '.') return false;
    for (char c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '-' && c != '.') return false;
    return true;
}

// Whether file, relative to folder, names a place inside folder, also once
// symbolic links are followed.
bool stays_inside(const fs::path &folder, const std::string &file) {
    fs::path relative(file);
    if (relative.is_absolute() || relative.has_root_name()) return false;
    for (const fs::path &part : relative)
        if (part == "..") return false;
    std::error_code failed;
    fs::path base = fs::weakly_canonical(folder, failed);
    if (failed) return false;
    fs::path target = fs::weakly_canonical(folder / relative, failed);
    if (failed) return false;
    auto mismatch = std::mismatch(base.begin(), base.end(), target.begin(), target.end());
    return mismatch.first == base.end() && target != base;
}

// One line's entry; false with *why when the line breaks the format.
bool read_entry(const std::string &line, const fs::path &folder, std::string *name, std::string *file,
                std::string *why) {
    size_t equals = line.find('=');
    if (equals == std::string::npos) {
        *why = "an entry is IDENTIFIER = FILE";
        return false;
    }
    *name = trimmed(line.substr(0, equals));
    *file = trimmed(line.substr(equals + 1));
    if (!is_identifier(*name)) {
        *why = "\"" + *name + "\" is not an identifier (letters, digits, \"_\", \"-\" and \".\")";
        return false;
    }
    if (file->empty() || file->find('\0') != std::string::npos) {
        *why = "no database file for " + *name;
        return false;
    }
    if (!stays_inside(folder, *file)) {
        *why = "the database file \"" + *file + "\" of " + *name + " leaves the folder of the names file";
        return false;
    }
    return true;
}

}  // namespace

NamesLookup look_up_names_file(const std::string &identifier, std::string *path, std::string *error) {
    std::string folder_text = environment_value("TNS_ADMIN");
    if (folder_text.empty()) return NamesLookup::absent;
    fs::path folder(folder_text);
    fs::path names = folder / names_file_name;
    std::ifstream in(names);
    if (!in) return NamesLookup::absent;
    std::string wanted = upper_ascii(identifier);
    std::map<std::string, std::string> seen;
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        line = trimmed(line);
        if (line.empty() || line.front() == '#') continue;
        std::string name, file, why;
        if (read_entry(line, folder, &name, &file, &why) && !seen.emplace(upper_ascii(name), file).second)
            why = name + " is defined twice";
        if (!why.empty()) {
            *error = names.string() + " line " + std::to_string(number) + ": " + why;
            return NamesLookup::malformed;
        }
    }
    auto it = seen.find(wanted);
    if (it == seen.end()) return NamesLookup::absent;
    *path = (folder / it->second).string();
    return NamesLookup::found;
}

// The registry is the host's and wins; a names file serves the identifiers
// it lacks.
sword resolve_database(OCIError *err, const std::string &identifier, std::string *path) {
    static const char unresolved[] = "ORA-12154: TNS:could not resolve the connect identifier specified";
    if (resolve_connect_identifier(identifier, path)) return OCI_SUCCESS;
    std::string why;
    switch (look_up_names_file(identifier, path, &why)) {
        case NamesLookup::found: return OCI_SUCCESS;
        case NamesLookup::malformed: return fail(err, std::string(unresolved) + " (" + why + ")");
        case NamesLookup::absent: break;
    }
    return fail(err, unresolved);
}

}  // namespace ocisub
