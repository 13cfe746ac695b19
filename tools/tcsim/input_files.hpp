// Files a scenario brings along (dataset files, staging databases to start
// from). They lie in the scenario's folder or below it: a scenario shared by
// someone else must not copy a private file of the person running it into an
// output folder. --allow-outside-files lifts that for scenarios of one's own.
#pragma once

#include <string>

namespace tcsim {

class Node;

struct InputFiles {
    std::string directory;  // the scenario's folder; references are relative to it
    bool allow_outside = false;

    // The path of the regular file that `reference` (a text node) names;
    // refuses at the node a missing file or one outside the folder.
    std::string resolve(const Node &reference) const;
    // The same for a folder.
    std::string resolve_folder(const Node &reference) const;
};

// True when `path` is `folder` or lies below it, links resolved.
bool lies_inside(const std::string &path, const std::string &folder);

}  // namespace tcsim
