/*
 * Runs a whole folder of scenarios as child processes and boils their endings down to one verdict
 * each, one set of summary files and one exit code. The command line is split into a FolderRunLine
 * and the folder is listed into plain names; run_folder then claims the output folder before any
 * child starts. Worker threads share an atomic index and each fills its own slot of the outcomes,
 * so only the progress line needs a lock. A child's result is read back from its exit status and
 * from the files in its own folder, and judge turns these into the verdict. Summaries are written
 * after all workers are joined, also when a signal cut the run short.
 */
#include "folder_run.hpp"

#ifdef _WIN32
#include <windows.h>
#include <io.h>
#else
#include <unistd.h>
#endif

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <thread>

#include "child.hpp"
#include "folder_reports.hpp"
#include "interrupts.hpp"
#include "output_dir.hpp"
#include "terminal_style.hpp"
#include "whole_file.hpp"

namespace fs = std::filesystem;

namespace tcsim {

// list_folder_scenarios compares lower-cased scenario names with these, so an entry added here
// must be in lower case, and run_folder must write it.
const char *const FOLDER_RUN_FILES[3] = {"index.html", "junit.xml", "folder-run.json"};

namespace {

const char BASELINE_OPTION[] = "--baseline", JOBS_OPTION[] = "--jobs", OUT_OPTION[] = "--out";
const char TERMINAL[] = "terminal.txt";
// Bounds on what a folder is taken to hold, and on what is read back of a
// scenario's run.
const std::size_t MOST_SCENARIOS = 10000, MOST_ENTRIES = 100000;
// In bytes: 64 << 20 is 64 MiB for a run's junit.xml, 1 << 20 is 1 MiB for its terminal.txt, and
// at most 8192 bytes of the latter go into the reports.
const std::size_t JUNIT_READ_LIMIT = 64 << 20, TERMINAL_READ_LIMIT = 1 << 20, DETAILS_KEPT = 8192;
const std::size_t OTHERS_NAMED = 5;

// Both names_a_folder and read_folder_run_line ask this, so they agree on which arguments are
// values and cannot mistake the value of --out for the scenario folder.
bool takes_own_value(const std::string &a, bool (*takes_value)(const std::string &)) {
    return a == BASELINE_OPTION || a == JOBS_OPTION || a == OUT_OPTION || takes_value(a);
}

// FOLDER without the separators it may end with, so that FOLDER/NAME.json
// reads as one path.
std::string without_trailing_separator(std::string path) {
    while (path.size() > 1 && (path.back() == '/' || path.back() == '\\')) path.pop_back();
    // A path of one character is left alone, so the root "/" does not become empty, while "runs//"
    // becomes "runs".
    return path;
}

// "tcsim run a.json --out 'my outputs'", as a shell takes it back.
std::string shown_command(const std::vector<std::string> &args) {
    std::string line = "tcsim";
    for (const std::string &a : args) {
        // An empty argument counts as not plain: it is shown as '' and would otherwise vanish from
        // the line.
        bool plain = !a.empty() && a.find_first_of(" \t'\"\\$`&|;<>()*?#~") == std::string::npos;
        std::string quoted;
        // A single quote cannot stand inside single quotes, so each one closes the quotes, adds an
        // escaped quote and opens them again: it's is shown as 'it'\''s'.
        for (char c : a) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
        line += " " + (plain ? a : "'" + quoted + "'");
    }
    return line;
}

// The progress line of a folder run on a terminal: scenarios done of all,
// and how many did not hold so far; rewritten as scenarios end, taken off
// before the summary. Where the output is no terminal nothing is written.
class FolderProgress {
public:
    FolderProgress(FILE *terminal, std::size_t total)
        : terminal_(terminal), shown_(is_terminal(terminal)), total_(total) {
        // No lock is needed here, as no other thread can hold the object while it is being
        // constructed.
        show();
    }
    // Called from the worker threads; the mutex covers the counts and the writing together, so two
    // scenarios ending at once cannot mix their lines.
    void ended(bool held) {
        std::lock_guard<std::mutex> hold(mutex_);
        ++done_;
        failed_ += !held;
        show();
    }
    void finish() {
        std::lock_guard<std::mutex> hold(mutex_);
        // The carriage return goes back to the start of the line and the escape sequence erases
        // from there to its end, so the next output starts on an empty line.
        if (shown_) std::fputs("\r\033[K", terminal_);
        std::fflush(terminal_);
        shown_ = false;
    }

private:
    // Expects the caller to hold mutex_, except in the constructor. Locking it here as well would
    // deadlock, since std::mutex is not recursive.
    void show() {
        if (!shown_) return;
        std::string failed = std::to_string(failed_) + " did not hold";
        // The erase at the end removes what is left of a longer line drawn before.
        std::fprintf(terminal_, "\rscenarios %zu of %zu, %s\033[K", done_, total_,
                     verdict_coloured(terminal_, failed, failed_ == 0).c_str());
        std::fflush(terminal_);
    }

    FILE *terminal_;
    bool shown_;
    std::size_t total_, done_ = 0, failed_ = 0;
    std::mutex mutex_;
};

// The first line of a run's terminal that tells why it was refused, or
// the first line at all.
std::string first_error(const std::string &terminal) {
    std::string first;
    std::size_t at = 0;
    while (at < terminal.size()) {
        std::size_t end = terminal.find('\n', at);
        std::string line = terminal.substr(at, end == std::string::npos ? std::string::npos : end - at);
        at = end == std::string::npos ? terminal.size() : end + 1;
        // The "$ " line is the command run_one wrote at the top of the file. Warnings must be
        // passed over before the next test, because they begin with "tcsim: " too and would be
        // taken for the error.
        if (line.empty() || line.rfind("$ ", 0) == 0 || line.rfind("tcsim: warning:", 0) == 0) continue;
        // Drops the 7 characters of "tcsim: ", so "tcsim: cannot open a.json" gives "cannot open
        // a.json".
        if (line.rfind("tcsim: ", 0) == 0) return line.substr(7);
        if (first.empty()) first = line;
    }
    return first;
}

// What the scenario's run ended with, as its verdict and why.
void judge(ScenarioOutcome &o, const ChildEnd &end, bool baseline_given, bool baseline_missing,
           const std::string &terminal) {
    // The order of the tests matters. An interrupted run is set apart first, so that its signal or
    // odd exit code is not reported as a crash of its own. The other branches leave held at its
    // default of false; only exit code 0 can set it.
    if (!o.finished) {
        o.verdict = "interrupted";
        o.message = "its run was ended before it finished";
    } else if (end.signal) {
        o.verdict = "crashed (signal " + std::to_string(end.signal) + ")";
    } else if (end.crashed) {
        o.verdict = "crashed (" + end.problem + ")";
    } else if (end.exit_code == 2) {
        // Tested before end.finished is looked at, so a run that ends with 2 is refused, not
        // crashed, whether or not it reported its end.
        o.verdict = "refused";
        o.message = first_error(terminal);
    } else if (!end.finished || (end.exit_code != 0 && end.exit_code != 1)) {
        o.verdict = "crashed (ended with " + std::to_string(end.exit_code) + " before the end of its run)";
    } else if (end.exit_code == 1) {
        // The counts come from the run's junit.xml, so read_run_junit must have filled the outcome
        // before this. One failed step beside a differing baseline makes the verdict plain
        // "failed".
        bool only_the_baseline = o.baseline_differed && o.steps_failed == 0 && o.expectations_failed == 0;
        o.verdict = only_the_baseline && baseline_given && !baseline_missing ? "differs from its baseline" : "failed";
        // With no failure counted from junit.xml, the terminal's text is the only reason left to
        // give.
        if (o.junit_failures == 0) o.message = first_error(terminal);
    } else {
        // A run that passed still does not hold when its baseline folder is absent, which makes
        // the whole folder run return 1.
        o.held = !baseline_missing;
        o.verdict = o.held ? "held" : "no baseline";
    }
}

// A terminal of 10000 bytes gives its first 8192 and the note; one of 8192 or fewer is kept whole.
std::string kept_details(const std::string &terminal) {
    std::string details = terminal.substr(0, DETAILS_KEPT);
    if (terminal.size() > DETAILS_KEPT) details += "\n(more in terminal.txt)";
    return details;
}

// Holds references only, so the line and the scenarios must outlive every worker. run_all joins
// its workers before it returns, which keeps the temporary Plan made in run_folder alive long
// enough.
struct Plan {
    const FolderRunLine &line;
    const FolderScenarios &scenarios;
};

// Runs on several threads at once: it reads the shared plan, writes under DIR/NAME and hands its
// result back by value. The steps go in order: make the folder, start terminal.txt, run the child,
// read its files back, judge.
ScenarioOutcome run_one(const Plan &plan, const std::string &name) {
    const FolderRunLine &line = plan.line;
    ScenarioOutcome o;
    o.name = name;
    o.scenario = without_trailing_separator(line.folder) + "/" + name + ".json";
    std::string out = line.out_dir + "/" + name, terminal_file = out + "/" + TERMINAL;
    std::string baseline = line.baseline_dir.empty() ? "" : line.baseline_dir + "/" + name;
    std::error_code failed;
    // A missing baseline does not stop the run. It goes ahead without --baseline, and the verdict
    // tells of the lack afterwards.
    bool baseline_missing = !baseline.empty() && !fs::is_directory(fs::u8path(baseline), failed);
    std::vector<std::string> arguments = scenario_run_arguments(line, name, !baseline_missing);
    std::vector<std::string> shown{"run"};
    shown.insert(shown.end(), arguments.begin(), arguments.end());
    // The result is not looked at: a folder that is already there is fine, and one that could not
    // be made shows when terminal.txt cannot be written in it.
    fs::create_directory(fs::u8path(out), failed);
    if (!write_own_file(terminal_file, "$ " + shown_command(shown) + "\n")) {
        // Counts as finished, so the progress line moves on, while started stays false, so
        // print_outcomes does not point to a terminal.txt that was not written.
        o.finished = true;
        o.verdict = "refused";
        o.message = "cannot write " + terminal_file;
        return o;
    }
    o.started = true;

    // Added only after the command was written to terminal.txt, so the command shown there is one
    // a user can type again, without this internal option.
    arguments.insert(arguments.begin(), {"--errors-to", terminal_file});
    auto started = std::chrono::steady_clock::now();
    // The run stays in the folder run's process group (on Windows, its
    // console): an interrupt of the terminal reaches it as it reaches a run
    // of its own, which then ends the programs it waits for, with their
    // groups, and ends. In a group of its own it would be ended at once,
    // and those programs, in groups of their own, left running.
    ChildEnd end = run_reporting_child("run", arguments);
    o.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    // Without an interrupt every ending counts as finished, a crash too. After one, only a run
    // that still came to its proper end does; the others are taken as cut short by the signal.
    o.finished = !interrupting_signal() || (!end.crashed && end.finished);

    std::string terminal, junit;
    read_own_file(terminal_file, TERMINAL_READ_LIMIT, terminal);
    std::error_code no_report;
    o.has_report = fs::is_regular_file(fs::u8path(out + "/report.html"), no_report);
    // Has to come before judge, which tells a differing baseline from other failures by these
    // counts.
    if (read_own_file(out + "/junit.xml", JUNIT_READ_LIMIT, junit) == OwnFile::read) read_run_junit(junit, o);
    judge(o, end, !line.baseline_dir.empty(), baseline_missing, terminal);
    // Appended after judge, which may have set a message of its own; the two are joined by "; ".
    // An interrupted run gets no such advice, as its outputs may be incomplete.
    if (baseline_missing && o.finished)
        o.message += (o.message.empty() ? "" : "; ") + std::string("no baseline in ") + baseline +
                     "; make it with: " + shown_command([&] {
                         std::vector<std::string> accept{"accept"};
                         for (const std::string &a : scenario_accept_arguments(line.out_dir, line.baseline_dir, name))
                             accept.push_back(a);
                         return accept;
                     }());
    if (!o.held) o.details = kept_details(terminal);
    return o;
}

// The scenarios, `jobs` runs at a time; each worker takes the next
// scenario not yet taken. No scenario starts after an interrupt.
std::vector<ScenarioOutcome> run_all(const Plan &plan, FolderProgress &progress) {
    const std::vector<std::string> &names = plan.scenarios.names;
    // Sized before any worker starts, so each worker can assign its own element without a lock and
    // no element ever moves. The outcomes keep the order of the names, whatever order the runs end
    // in.
    std::vector<ScenarioOutcome> outcomes(names.size());
    // Of char and not bool, because std::vector<bool> packs its elements into shared bytes and
    // writes from two threads would race.
    std::vector<char> taken(names.size(), 0);  // one element per worker's scenario, never shared
    std::atomic<std::size_t> next{0};
    auto work = [&] {
        // The interrupt is tested before an index is taken. The counter gives each index out once
        // and runs past the end: 3 scenarios with 2 workers leave it at 5, as each worker takes
        // one index too many before it stops.
        for (std::size_t i; !interrupting_signal() && (i = next++) < names.size();) {
            outcomes[i] = run_one(plan, names[i]);
            taken[i] = 1;
            if (outcomes[i].finished) progress.ended(outcomes[i].held);
        }
    };
    // No more workers than scenarios, and at least one: 8 jobs for 3 scenarios make 3 workers, and
    // jobs of 0 makes 1.
    unsigned jobs = std::max(1u, std::min<unsigned>(plan.line.jobs, static_cast<unsigned>(names.size())));
    std::vector<std::thread> workers;
    // Counts from 1 because the calling thread works as well: 3 jobs start 2 threads, and 1 job
    // starts none.
    for (unsigned k = 1; k < jobs; ++k) workers.emplace_back(work);
    work();
    for (std::thread &w : workers) w.join();
    for (std::size_t i = 0; i < names.size(); ++i)
        if (!taken[i]) {
            // The element is still as constructed, so held, started and finished are false and
            // only the texts need filling in.
            outcomes[i].name = names[i];
            outcomes[i].scenario = without_trailing_separator(plan.line.folder) + "/" + names[i] + ".json";
            outcomes[i].verdict = "not started";
            outcomes[i].message = "the folder run was interrupted first";
        }
    return outcomes;
}

const char *signal_name(int signal) {
    return signal == SIGINT ? "SIGINT" : signal == SIGTERM ? "SIGTERM" : "a signal";
}

void print_outcomes(FILE *terminal, const FolderRunLine &line, const std::vector<ScenarioOutcome> &outcomes) {
    for (const ScenarioOutcome &o : outcomes) {
        std::string what = failed_counts(o);
        if (!o.message.empty()) what += (what.empty() ? "" : "; ") + o.message;
        char time[32] = "";
        if (o.finished) std::snprintf(time, sizeof time, " (%.1f s)", o.seconds);
        // A scenario that held needs no pointer, and one that never started has no file to point
        // to. Of the two files the report is preferred, if it was written.
        std::string see = o.held || !o.started ? ""
                                               : "; see " + line.out_dir + "/" + o.name +
                                                     (o.has_report ? "/report.html" : "/terminal.txt");
        std::fprintf(terminal, "%s: %s%s%s%s\n", o.name.c_str(), verdict_coloured(terminal, o.verdict, o.held).c_str(),
                     what.empty() ? "" : (", " + what).c_str(), time, see.c_str());
    }
}

}  // namespace

// Only the first argument that is neither an option nor a value decides; later ones are not looked
// at.
bool names_a_folder(const std::vector<std::string> &args, bool (*takes_value)(const std::string &)) {
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (takes_own_value(args[i], takes_value)) {
            ++i;
            continue;
        }
        if (args[i].rfind("--", 0) == 0) continue;
        const std::string &path = args[i];
        std::error_code failed;
        // A path ending in a separator counts as a folder even when nothing is there, so a
        // mistyped "scenarios/" is treated as a folder that is missing and not as a scenario file.
        return (!path.empty() && (path.back() == '/' || path.back() == '\\')) ||
               fs::is_directory(fs::u8path(path), failed);
    }
    return false;
}

bool read_folder_run_line(const std::vector<std::string> &args, bool (*takes_value)(const std::string &),
                          FolderRunLine &line, std::string &error) {
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string &a = args[i];
        bool has_value = i + 1 < args.size();
        // This test lets the branches below step to args[++i] without a check of their own. The
        // next argument is taken as the value whatever it looks like, even when it starts with
        // "--".
        if (takes_own_value(a, takes_value) && !has_value) {
            error = a + " needs a value";
            return false;
        }
        if (a == OUT_OPTION)
            line.out_dir = args[++i];
        else if (a == BASELINE_OPTION)
            line.baseline_dir = without_trailing_separator(args[++i]);
        else if (a == JOBS_OPTION) {
            char *end = nullptr;
            long jobs = std::strtol(args[++i].c_str(), &end, 10);
            // An empty value needs its own test, since strtol stops at its end at once and *end is
            // '\0' there as well. "4x" fails on the x, and a number too large for long comes back
            // as the largest or smallest long, which the range refuses.
            if (args[i].empty() || *end != '\0' || jobs < 1 || jobs > 256) {
                error = "--jobs takes a number from 1 to 256, not " + args[i];
                return false;
            }
            line.jobs = static_cast<unsigned>(jobs);
        } else if (takes_value(a))
            line.passed_on.insert(line.passed_on.end(), {a, args[++i]});
        else if (a.rfind("--", 0) == 0)
            line.passed_on.push_back(a);
        else if (line.folder.empty())
            line.folder = a;
        else {
            error = "more than one folder or scenario given";
            return false;
        }
    }
    if (line.folder.empty())
        error = "a scenario or a folder of scenarios is needed";
    else if (line.out_dir.empty())
        error = "--out DIR is needed";
    line.out_dir = without_trailing_separator(line.out_dir);
    // Success is read off the error text, so the caller must pass `error` in empty.
    return error.empty();
}

bool list_folder_scenarios(const std::string &folder, FolderScenarios &found, std::string &error) {
    std::error_code failed;
    fs::path path = fs::u8path(folder);
    if (!fs::is_directory(path, failed)) {
        error = folder + ": there is no such folder";
        return false;
    }
    std::vector<std::string> files, others;
    std::size_t entries = 0;
    // With the error_code forms a read error does not throw; it ends the loop and is told from a
    // normal end by the test of `failed` after it.
    for (fs::directory_iterator it(path, failed), end; !failed && it != end; it.increment(failed)) {
        if (++entries > MOST_ENTRIES) {
            error = folder + " holds more than " + std::to_string(MOST_ENTRIES) + " entries; tcsim reads no further";
            return false;
        }
        std::string file = it->path().filename().u8string();
        std::error_code unknown;
        bool is_folder = it->is_directory(unknown);
        // The comparison minds case, so "a.JSON" is left out. A file named just ".json" is too, as
        // std::filesystem gives it no extension; the names cut by 5 characters below are therefore
        // never empty.
        if (it->path().extension() != ".json") {
            others.push_back(file + (is_folder ? "/" : ""));
            continue;
        }
        std::string name = file.substr(0, file.size() - 5), lower = name;
        // Compared without case: a Windows folder holds one of INDEX.HTML and index.html.
        for (char &c : lower) c = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
        // NAME becomes a folder directly in DIR, so "index.html.json" would need a folder where
        // the summary page index.html goes.
        bool clashes = lower.rfind(".tcsim-", 0) == 0;
        for (const char *own : FOLDER_RUN_FILES) clashes = clashes || lower == own;
        if (is_folder)
            found.skipped.push_back(file + ": a folder, not a scenario file");
        else if (!is_plain_scenario_name(name))
            found.skipped.push_back(file + ": its name holds a separator, a colon or a control character");
        else if (clashes)
            found.skipped.push_back(file + ": its outputs' folder would take the name of a file of the folder run");
        else
            files.push_back(file);
    }
    if (failed) {
        error = folder + ": cannot be read: " + failed.message();
        return false;
    }
    if (!others.empty()) {
        std::sort(others.begin(), others.end());
        std::string named;
        // Five names at most: of 7 such entries the line gives the count, the first five in sorted
        // order and then ", ...".
        for (std::size_t i = 0; i < others.size() && i < OTHERS_NAMED; ++i) named += (i ? ", " : "") + others[i];
        if (others.size() > OTHERS_NAMED) named += ", ...";
        found.skipped.push_back((others.size() == 1
                                     ? std::string("1 entry that is not a .json file: ")
                                     : std::to_string(others.size()) + " entries that are not .json files: ") +
                                named);
    }
    std::sort(files.begin(), files.end());
    // The line about the other entries was pushed last and is kept out of the sort, so that it
    // stays at the end.
    std::sort(found.skipped.begin(), found.skipped.end() - (others.empty() ? 0 : 1));
    if (files.empty()) {
        error = folder + " holds no scenario (no NAME.json directly in it)";
        return false;
    }
    if (files.size() > MOST_SCENARIOS) {
        error = folder + " holds more than " + std::to_string(MOST_SCENARIOS) + " scenarios";
        return false;
    }
    for (const std::string &file : files) found.names.push_back(file.substr(0, file.size() - 5));
    return true;
}

// Builds both the command shown in terminal.txt and the one given to the child, so the two differ
// only in what run_one adds.
std::vector<std::string> scenario_run_arguments(const FolderRunLine &line, const std::string &name, bool has_baseline) {
    std::vector<std::string> arguments{without_trailing_separator(line.folder) + "/" + name + ".json", OUT_OPTION,
                                       line.out_dir + "/" + name};
    arguments.insert(arguments.end(), line.passed_on.begin(), line.passed_on.end());
    if (!line.baseline_dir.empty() && has_baseline)
        arguments.insert(arguments.end(), {BASELINE_OPTION, line.baseline_dir + "/" + name});
    return arguments;
}

int run_folder(const FolderRunLine &line, const FolderScenarios &scenarios, FILE *terminal) {
    std::vector<OutputEntry> planned;
    // The flag is true for a scenario's folder and false for a summary file.
    for (const std::string &name : scenarios.names) planned.push_back({name, true});
    for (const char *file : FOLDER_RUN_FILES) planned.push_back({file, false});
    std::string error;
    if (!prepare_output_dir(line.out_dir, planned, error)) {
        std::fprintf(stderr, "tcsim: %s\n", error.c_str());
        return 2;
    }
    FolderProgress progress(terminal, scenarios.names.size());
    std::vector<ScenarioOutcome> outcomes = run_all({line, scenarios}, progress);
    // Must come before the lines below are printed, or the first of them would be written onto the
    // progress line.
    progress.finish();

    // The signal is read once, after the workers are done, so the summary files, the terminal and
    // the exit code all tell the same story.
    FolderSummary summary{line.folder, line.out_dir, line.baseline_dir, scenarios.skipped, interrupting_signal()};
    write_whole_file(line.out_dir + "/index.html", folder_index_html(summary, outcomes));
    write_whole_file(line.out_dir + "/junit.xml", folder_junit(summary, outcomes));
    write_whole_file(line.out_dir + "/folder-run.json", folder_run_json(summary, outcomes));

    print_outcomes(terminal, line, outcomes);
    bool all_held = std::all_of(outcomes.begin(), outcomes.end(), [](const ScenarioOutcome &o) { return o.held; });
    std::string counts = verdict_coloured(terminal, counts_line(outcomes), all_held);
    if (summary.interrupted) {
        std::size_t finished =
            std::count_if(outcomes.begin(), outcomes.end(), [](const ScenarioOutcome &o) { return o.finished; });
        std::fprintf(terminal, "interrupted by %s after %zu of %zu scenarios finished\n",
                     signal_name(summary.interrupted), finished, outcomes.size());
    }
    std::fprintf(terminal, "%s (%s/index.html, %s/junit.xml)\n", counts.c_str(), line.out_dir.c_str(),
                 line.out_dir.c_str());
    std::fflush(terminal);
    // Comes before the verdicts: an interrupted run returns 130 for SIGINT, which is 2, even if
    // every scenario held.
    if (summary.interrupted) return 128 + summary.interrupted;
    return all_held ? 0 : 1;
}

void send_output_to_errors() {
    // Text still in the buffer belongs to the old output; without this flush it would come out in
    // the new one.
    std::fflush(stdout);
#ifdef _WIN32
    // _dup2 gives 0 on success. It changes only the C runtime's descriptor, so the Win32 standard
    // handle is set to match, for code that asks Windows for it.
    if (::_dup2(::_fileno(stderr), ::_fileno(stdout)) == 0)
        ::SetStdHandle(STD_OUTPUT_HANDLE, reinterpret_cast<HANDLE>(::_get_osfhandle(::_fileno(stdout))));
#else
    ::dup2(STDERR_FILENO, STDOUT_FILENO);
#endif
    std::setvbuf(stdout, nullptr, _IOLBF, 1024);
}

}  // namespace tcsim
