// The output folder of a run. A person may point --out at a folder that holds
// their own files, or at one an earlier run wrote; tcsim removes only what a
// run of its own wrote there. Before a run writes anything it lists every
// top-level name the run may write in DIR/.tcsim-written; the next run
// removes exactly those, and refuses to start when a name it needs is taken
// by something it did not write.
#pragma once

#include <string>
#include <vector>

namespace tcsim {

struct OutputEntry {
    std::string name;  // a plain name directly in DIR
    bool folder;       // made by the run; everything in it belongs to the run
};

// Makes DIR when missing, removes what the last run listed, checks that no
// entry of `planned` is taken, and lists `planned` as this run's. False with
// `error` when DIR cannot be used.
bool prepare_output_dir(const std::string &dir, const std::vector<OutputEntry> &planned, std::string &error);

// What to warn of before a run writes into DIR, or the empty text: DIR lies
// inside a git work tree (a ".git" in DIR or a folder above it) whose
// top-level .gitignore does not name DIR's first folder below the top, or
// inside `build_dir` when that is a build tree (it holds CMakeCache.txt).
// A run's outputs there would show among the tree's changes, or go with
// the next clean build.
std::string output_dir_warning(const std::string &dir, const std::string &build_dir);

// A new folder PREFIX-XXXXXX of the temporary folder that no other process
// holds, or the empty text when none could be made.
std::string make_fresh_folder(const std::string &prefix);

}  // namespace tcsim
