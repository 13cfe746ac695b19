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

// A new folder PREFIX-XXXXXX of the temporary folder that no other process
// holds, or the empty text when none could be made.
std::string make_fresh_folder(const std::string &prefix);

}  // namespace tcsim
