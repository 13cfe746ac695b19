// What differs from one run of a scenario to the next by nature, replaced
// by names that stay the same, so that two runs give the same baseline:
//
//   <run>           the run's output folder, wherever a text names it
//   <tcsim>         the installation tcsim runs from (the folder above its bin)
//   <run time>      a date and time of the run, in the form 2026-03-05 08:04:09;
//                   in any other form <run time FORM>, FORM telling the form
//                   (<run time YYYY/MM/DD hh:mm:ss>, <run date YYYY年MM月DD日>)
//   <batch N>       the N-th batch number the run drew from the staging
//                   database's sequence (a BATCH_ID column's value)
//   <object N>      the N-th object the run made, which the outputs call #TAG
//   <file N>        the N-th name the server gave a file of its volume
//                   (word_00000005 in volume/word_00000005.docx, and in the
//                   names of the copies exported from it)
//
// A time counts as the run's when it lies between the run's start and end
// (a few seconds either side); a date alone when it is the day of either.
#pragma once

#include <ctime>
#include <map>
#include <string>
#include <vector>

namespace tcsim {

class StableNames {
public:
    // `run_folders` are the spellings of the run's folder (as given, and
    // absolute); `install` the installation's folder.
    StableNames(std::vector<std::string> run_folders, std::string install, std::time_t started, std::time_t ended);

    // The text with every varying value replaced.
    std::string stable(const std::string &text);
    // A name the server gave a volume file ("word_00000005.docx"): its
    // stem is named <file N> from here on.
    void add_volume_file(const std::string &name);
    // A value of a BATCH_ID column, or of a placeholder bound to one: its
    // stable name.
    std::string batch(const std::string &value);
    // An object as the outputs name it: #TAG for one the run made.
    std::string object(const std::string &name);

private:
    std::string mask_times(const std::string &text) const;
    std::string mask_files(const std::string &text) const;

    std::vector<std::string> folders_;  // longest first
    std::string install_;
    std::time_t started_, ended_;
    std::map<std::string, std::string> batches_, objects_;
    std::vector<std::pair<std::string, std::string>> files_;  // stem, its name
};

}  // namespace tcsim
