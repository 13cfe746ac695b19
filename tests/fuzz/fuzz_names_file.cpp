// Fuzzes the database client's names file reader (look_up_names_text, what
// a logon reads from $TNS_ADMIN/tnsnames.ora) on any text, in a folder that
// holds a database file, one in a subfolder and a link leading out of it.
// Properties: a file is taken whole or not at all (when one identifier's
// lookup refuses the file, every lookup does, with the line; when none
// does, every entry line's identifier is found); a path found lies inside
// the folder, also once links are followed, and belongs to an identifier
// that one of the lines defines.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "fuzz_scratch.hpp"
#include "ocisub.hpp"

namespace fs = std::filesystem;

namespace {

std::string trimmed(const std::string &s) {
    size_t begin = s.find_first_not_of(" \t\r");
    if (begin == std::string::npos) return "";
    return s.substr(begin, s.find_last_not_of(" \t\r") - begin + 1);
}

// The identifier each entry line names (the text before its "="), and
// whether every line that is no comment names one.
std::vector<std::string> defined_names(const std::string &text) {
    std::vector<std::string> names;
    size_t start = 0;
    while (start < text.size() && names.size() < 64) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = trimmed(text.substr(start, end - start));
        start = end + 1;
        if (line.empty() || line.front() == '#') continue;
        names.push_back(trimmed(line.substr(0, line.find('='))));
    }
    return names;
}

bool lies_inside(const fs::path &folder, const std::string &path) {
    std::error_code failed;
    fs::path base = fs::weakly_canonical(folder, failed);
    fs::path target = fs::weakly_canonical(path, failed);
    if (failed) return false;
    std::string b = base.string() + "/";
    return target.string().compare(0, b.size(), b) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    static FuzzScratch scratch("fuzz_names_file");
    static const std::string folder = [] {
        std::string names = scratch.file("names");
        fs::create_directories(names + "/sub");
        write_fuzz_file(names + "/a.db", "");
        write_fuzz_file(names + "/sub/b.db", "");
        write_fuzz_file(scratch.file("outside.db"), "");
        fs::create_symlink("../outside.db", names + "/out.db");
        fs::create_symlink("..", names + "/up");
        return names;
    }();
    const std::string text(reinterpret_cast<const char *>(data), size);

    std::vector<std::string> names = defined_names(text);
    std::set<std::string> upper;
    for (const std::string &name : names) upper.insert(ocisub::upper_ascii(name));
    std::vector<std::string> asked = names;
    asked.push_back("NOT_DEFINED_HERE");

    int refused = 0;
    for (const std::string &identifier : asked) {
        std::string path, error;
        switch (ocisub::look_up_names_text(text, folder, identifier, &path, &error)) {
        case ocisub::NamesLookup::malformed:
            if (error.compare(0, 5, "line ") != 0) std::abort();
            ++refused;
            break;
        case ocisub::NamesLookup::found:
            if (!lies_inside(folder, path)) std::abort();
            if (!upper.count(ocisub::upper_ascii(identifier))) std::abort();
            break;
        case ocisub::NamesLookup::absent:
            // A file taken whole knows every identifier its lines define.
            if (identifier != asked.back()) std::abort();
            break;
        }
    }
    if (refused != 0 && refused != static_cast<int>(asked.size())) std::abort();
    return 0;
}
