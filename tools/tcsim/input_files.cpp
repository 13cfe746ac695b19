/*
 * Turns a path written in a scenario into one that exists and, unless outside files are allowed,
 * lies in the scenario's folder; a refusal is raised at the JSON node that holds the path.
 */
#include "input_files.hpp"

#include <filesystem>

#include "json_node.hpp"

namespace fs = std::filesystem;

namespace tcsim {

bool lies_inside(const std::string &path, const std::string &folder) {
    std::error_code failed;
    // Resolves links and ".." before comparing; a path that cannot be resolved counts as outside.
    fs::path p = fs::weakly_canonical(path, failed);
    if (failed) return false;
    fs::path f = fs::weakly_canonical(folder, failed);
    if (failed) return false;
    auto pi = p.begin();
    // Compares whole path elements, so "/a/bc" does not lie inside "/a/b".
    for (auto fi = f.begin(); fi != f.end(); ++fi, ++pi) {
        if (fi->empty()) continue;  // the empty last element of a folder written with a trailing "/"
        if (pi == p.end() || *pi != *fi) return false;
    }
    return true;
}

namespace {

std::string resolved_inside(const Node &reference, const InputFiles &inputs, bool folder) {
    std::string written = reference.nonempty_text();
    // An absolute path replaces the directory here, so it too depends on the check of the folder
    // below.
    fs::path resolved = fs::path(inputs.directory) / written;
    std::error_code failed;
    if (folder ? !fs::is_directory(resolved, failed) : !fs::is_regular_file(resolved, failed))
        reference.fail((folder ? "no folder " : "no file ") + resolved.string());
    if (!inputs.allow_outside && !lies_inside(resolved.string(), inputs.directory))
        reference.fail("\"" + written + "\" lies outside the scenario's folder " + inputs.directory +
                       " (files are taken from the folder or below it; --allow-outside-files lifts this)");
    return resolved.string();
}

}  // namespace

std::string InputFiles::resolve(const Node &reference) const {
    return resolved_inside(reference, *this, false);
}

std::string InputFiles::resolve_folder(const Node &reference) const {
    return resolved_inside(reference, *this, true);
}

}  // namespace tcsim
