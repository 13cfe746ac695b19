/*
 * Turns runs into baselines and tells how two baselines differ. accept_command hands a folder run
 * to accept_folder or replaces a single baseline, while diff_command first brings both arguments
 * to baseline form in a scratch folder and then compares them. hold_against_baseline does the same
 * for one run, but returns a verdict where the commands print and return an exit status. In those
 * last two, a BaselineError or JsonPullError is turned into text and goes no further.
 */
#include "baseline/baseline_commands.hpp"

#include <filesystem>

#include "baseline/baseline_files.hpp"
#include "baseline/baseline_of_run.hpp"
#include "baseline/json_pull.hpp"
#include "folder_run.hpp"
#include "input_files.hpp"
#include "output_dir.hpp"

namespace tcsim {

const char RUN_BASELINE[] = "baseline";

namespace fs = std::filesystem;

namespace {

int refused(const char *command, const std::string &message) {
    std::fprintf(stderr, "tcsim: %s: %s\nsee tcsim %s --help\n", command, message.c_str(), command);
    return 2;
}

int failed(const std::string &message) {
    std::fprintf(stderr, "tcsim: %s\n", message.c_str());
    return 2;
}

// Any BaselineError counts as no, also the one for a folder that does not exist, so that
// baseline_of can go on to try the folder as a run's.
bool is_baseline(const std::string &folder) {
    try {
        check_baseline_folder(folder);
        return true;
    } catch (const BaselineError &) {
        return false;
    }
}

// A folder to compare: a baseline as it is, or a run's folder, whose
// baseline is written into `scratch` first.
std::string baseline_of(const std::string &folder, const std::string &scratch, const std::string &install) {
    if (is_baseline(folder)) return folder;
    std::error_code missing;
    // Only an existing directory without result.json is refused here; a path that is no directory
    // goes on to write_baseline_of_run.
    if (fs::is_directory(fs::u8path(folder), missing) && !fs::exists(fs::u8path(folder) / "result.json", missing))
        throw BaselineError(folder + ": not a baseline (no " + BASELINE_MARK_FILE + " starting with \"" +
                            BASELINE_MARK + "\") and not a run's output folder (no result.json)");
    write_baseline_of_run(folder, scratch, install);
    return scratch;
}

void print_differences(FILE *terminal, const BaselineDifferences &d) {
    for (const std::string &s : d.sentences) std::fprintf(terminal, "%s\n", s.c_str());
    // count also covers the differences not kept as sentences: of 1003, 1000 are printed and then
    // "… and 3 more".
    if (d.count > d.sentences.size()) std::fprintf(terminal, "… and %zu more\n", d.count - d.sentences.size());
}

}  // namespace

int accept_command(const std::vector<std::string> &args, const std::string &install, FILE *terminal) {
    std::string run, into;
    for (std::size_t i = 0; i < args.size(); ++i) {
        // The value is taken as it is, even if it begins with two dashes, and a later --into
        // replaces an earlier one.
        if (args[i] == "--into" && i + 1 < args.size())
            into = args[++i];
        else if (args[i] == "--into")
            return refused("accept", "--into needs a value");
        else if (args[i].rfind("--", 0) == 0)
            return refused("accept", "unknown option " + args[i]);
        else if (run.empty())
            run = args[i];
        else
            return refused("accept", "more than one run folder given");
    }
    if (run.empty()) return refused("accept", "a run's output folder is needed");
    if (into.empty()) return refused("accept", "--into BASELINE is needed");
    if (is_folder_run_output(run)) return accept_folder(run, into, terminal);
    if (lies_inside(into, run) || lies_inside(run, into))
        return refused("accept", "--into " + into + " and the run's folder " + run +
                                     " lie one inside the other; keep baselines apart from the runs' folders");
    std::string error;
    if (!replace_baseline(run, into, install, error)) return failed("accept: " + error);
    std::fprintf(terminal, "accepted %s as the baseline %s\n", run.c_str(), into.c_str());
    return 0;
}

int diff_command(const std::vector<std::string> &args, const std::string &install, FILE *terminal) {
    std::vector<std::string> folders;
    for (const std::string &a : args) {
        if (a.rfind("--", 0) == 0) return refused("diff", "unknown option " + a);
        folders.push_back(a);
    }
    if (folders.size() != 2) return refused("diff", "two folders are needed, runs' or baselines'");
    std::string scratch = make_fresh_folder("tcsim-diff");
    if (scratch.empty()) return failed("diff: cannot make a folder for the runs' baselines");
    int status = 2;
    try {
        // Each side has its own subfolder, so that the baselines of two runs do not overwrite each
        // other. The first argument is the older side: a fact that only it has is told as "fewer".
        std::string was = baseline_of(folders[0], scratch + "/was", install);
        std::string now = baseline_of(folders[1], scratch + "/now", install);
        BaselineDifferences d = compare_baselines(was, now);
        print_differences(terminal, d);
        if (d.count == 0)
            std::fprintf(terminal, "%s and %s are the same\n", folders[0].c_str(), folders[1].c_str());
        else
            std::fprintf(terminal, "%zu %s between %s and %s\n", d.count, d.count == 1 ? "difference" : "differences",
                         folders[0].c_str(), folders[1].c_str());
        status = d.count == 0 ? 0 : 1;
    } catch (const BaselineError &e) {
        status = failed(std::string("diff: ") + e.what());
    } catch (const JsonPullError &e) {
        status = failed(std::string("diff: ") + e.what());
    }
    std::error_code ignored;
    // Has to wait until the comparison is over, as was and now may lie in scratch; a failed
    // removal does not change the status.
    fs::remove_all(fs::u8path(scratch), ignored);
    return status;
}

// A failure is reported in verdict.error. The differences are then not filled in, so error has to
// be looked at before an empty list is read as agreement.
BaselineVerdict hold_against_baseline(const std::string &out_dir, const std::string &baseline,
                                      const std::string &install) {
    BaselineVerdict verdict;
    verdict.asked = true;
    verdict.baseline = baseline;
    verdict.run_baseline = (fs::u8path(out_dir) / RUN_BASELINE).u8string();
    try {
        std::error_code ignored;
        // Clears what an earlier run left under this name, so that the new baseline does not mix
        // with it.
        fs::remove_all(fs::u8path(verdict.run_baseline), ignored);
        write_baseline_of_run(out_dir, verdict.run_baseline, install);
        verdict.differences = compare_baselines(baseline, verdict.run_baseline);
    } catch (const BaselineError &e) {
        verdict.error = e.what();
    } catch (const JsonPullError &e) {
        verdict.error = e.what();
    }
    return verdict;
}

}  // namespace tcsim
