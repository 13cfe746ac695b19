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
// another database than the one named. So is one that cannot be read to its
// end: only a regular file is opened (a pipe would hold every logon up), of
// at most names_file_limit bytes and lines of at most line_limit, and a
// read that fails part-way refuses the file rather than ending it there.
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>

#include "process_environment.hpp"
#include "ocisub.hpp"

namespace fs = std::filesystem;

namespace ocisub {

namespace {

const char names_file_name[] = "tnsnames.ora";
const size_t names_file_limit = 1024 * 1024;
const size_t line_limit = 4096;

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

NamesLookup look_up_names_text(const std::string &text, const std::string &folder_text, const std::string &identifier,
                               std::string *path, std::string *error) {
    fs::path folder(folder_text);
    std::string wanted = upper_ascii(identifier);
    std::map<std::string, std::string> seen;
    size_t start = 0;
    for (int number = 1; start < text.size(); ++number) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string why;
        if (end - start > line_limit) why = "longer than " + std::to_string(line_limit) + " bytes";
        std::string line = why.empty() ? trimmed(text.substr(start, end - start)) : "";
        start = end + 1;
        if (why.empty() && (line.empty() || line.front() == '#')) continue;
        std::string name, file;
        if (why.empty() && read_entry(line, folder, &name, &file, &why) &&
            !seen.emplace(upper_ascii(name), file).second)
            why = name + " is defined twice";
        if (!why.empty()) {
            *error = "line " + std::to_string(number) + ": " + why;
            return NamesLookup::malformed;
        }
    }
    auto it = seen.find(wanted);
    if (it == seen.end()) return NamesLookup::absent;
    *path = (folder / it->second).string();
    return NamesLookup::found;
}

NamesLookup look_up_names_file(const std::string &identifier, std::string *path, std::string *error) {
    std::string folder = environment_value("TNS_ADMIN");
    if (folder.empty()) return NamesLookup::absent;
    std::string names = (fs::path(folder) / names_file_name).string();
    std::string text, why;
    switch (read_regular_file(names, names_file_limit, &text, &why)) {
    case FileRead::read: break;
    case FileRead::absent: return NamesLookup::absent;
    default: *error = names + " " + why; return NamesLookup::malformed;
    }
    NamesLookup found = look_up_names_text(text, folder, identifier, path, &why);
    if (found == NamesLookup::malformed) *error = names + " " + why;
    return found;
}

bool is_database_file(const std::string &path) {
    std::error_code failed;
    if (!fs::is_regular_file(fs::u8path(path), failed)) return false;
    for (const char *side : {"-wal", "-shm", "-journal"}) {
        fs::file_status status = fs::status(fs::u8path(path + side), failed);
        if (status.type() != fs::file_type::not_found && status.type() != fs::file_type::regular) return false;
    }
    return true;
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
