// tcsim: plays the server for the extension libraries. It loads them, runs
// their start-up and a scenario's steps on a simulated site, and writes what
// happened. See docs/scenario-format.md.
#ifdef _WIN32
#include <windows.h>
#endif

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <json/json.h>

#include <proc/events.hpp>

#include "baseline/baseline_commands.hpp"
#include "baseline/baseline_files.hpp"
#include "check.hpp"
#include "child.hpp"
#include "sweep_server.hpp"
#include "folder_run.hpp"
#include "input_files.hpp"
#include "interrupts.hpp"
#include "output_dir.hpp"
#include "programs.hpp"
#include "runner.hpp"
#include "scenario.hpp"
#include "sweep.hpp"
#include "sweep_parts.hpp"
#include "terminal_style.hpp"

#ifdef _WIN32
// The deliverables' own copies of the process layer tell the host of their
// starts through this export (proc/events.hpp), so that a run's record hears
// them as it does on Linux, where the layer is one shared library.
extern "C" __declspec(dllexport) void proc_host_heard_start(const proc_start_note *note) {
    if (note) proc::hear_start(*note);
}

// And the limit on their waited starts that this run sets.
extern "C" __declspec(dllexport) long proc_host_wait_limit() {
    return proc::wait_limit();
}

// And the stand-in started in place of a job of the script host that the
// run laid out beside it: a script host that runs no .wsf job (Wine's) would
// otherwise leave the Word and Excel documents unstamped.
extern "C" __declspec(dllexport) int proc_host_stand_in(const wchar_t *script, wchar_t *program, size_t size) {
    std::wstring found = script ? tcsim::stand_in_for_job(script) : std::wstring();
    if (found.empty()) return 0;
    if (!program || found.size() >= size) return -1;
    std::copy(found.begin(), found.end(), program);
    program[found.size()] = L'\0';
    return 1;
}
#endif

namespace {

// Each command's usage, in the order --help shows them.
struct CommandUsage {
    const char *command;
    const char *text;
};
const CommandUsage COMMAND_USAGES[] = {
    {"run",
     "  tcsim run SCENARIO.json --out DIR [--trace] [--show-console] [--quiet] [--lib-dir DIR]\n"
     "            [--allow-outside-files] [--fault FUNCTION:NTH:STATUS]... [--programs DIR]...\n"
     "            [--program-timeout S] [--baseline BASELINE]\n"
     "      run a scenario; exit 0 when every step ran and every expectation held;\n"
     "      --fault makes the NTH call of a server function fail with STATUS;\n"
     "      --programs puts a folder of the site's own programs before the stand-ins;\n"
     "      a program the libraries wait for that runs longer than S seconds\n"
     "      (default 120) is ended and ends the run; DIR/junit.xml holds a test\n"
     "      case per step and per expectation, for CI servers; --baseline holds\n"
     "      the run against an accepted baseline: every difference is told in\n"
     "      report.html, result.json and on the terminal, the run's own baseline\n"
     "      goes to DIR/baseline, and a difference makes the exit status 1\n"
     "  tcsim run FOLDER --out DIR [--jobs N] [--baseline BASELINE_FOLDER] [run options]\n"
     "      run each FOLDER/NAME.json in a tcsim of its own into DIR/NAME, N side by\n"
     "      side (default: one per processor), its terminal in DIR/NAME/terminal.txt;\n"
     "      --baseline gives each BASELINE_FOLDER/NAME; then a line per scenario,\n"
     "      DIR/index.html (the scenarios that did not hold first) and DIR/junit.xml\n"
     "      (a test suite per scenario); on a terminal a line shows the progress;\n"
     "      exit 0 when every scenario held, 1 when any did not\n"},
    {"accept",
     "  tcsim accept DIR --into BASELINE\n"
     "      keep what the run in DIR did as the baseline BASELINE: text files, one\n"
     "      fact a line, for a site's repository, with what varies from run to\n"
     "      run by nature given stable names (<run time>, <batch 1>, <file 1>);\n"
     "      a baseline already there is replaced whole or not at all\n"
     "  tcsim accept RESULTS_DIR --into BASELINE_FOLDER\n"
     "      with the output of a folder run: accept RESULTS_DIR/NAME --into\n"
     "      BASELINE_FOLDER/NAME for each scenario it ran\n"},
    {"diff",
     "  tcsim diff DIR1 DIR2\n"
     "      compare two runs' folders (or baselines) as --baseline does: each\n"
     "      difference one line; exit 0 the same, 1 when anything differs\n"},
    {"sweep",
     "  tcsim sweep SCENARIO.json --out DIR [--jobs N] [--case-timeout S] [--lib-dir DIR]\n"
     "            [--allow-outside-files] [--programs DIR]... [--distinct] [--shard K/N]\n"
     "  tcsim sweep --merge DIR... --out DIR\n"
     "      run the scenario once more for every server call it makes, with that\n"
     "      call failing, and check what each run leaves; the table goes to\n"
     "      DIR/sweep.txt and DIR/sweep.html (not clean cases first), a test case\n"
     "      per case to DIR/junit.xml; on a terminal a line shows the progress;\n"
     "      exit 0 when every case came out clean or failed after commit\n"
     "      (documented behaviour); N runs side by side (default: one per\n"
     "      processor); a run longer than S seconds (default 60) is ended as hung;\n"
     "      --distinct: a case for the first and the last call of each call site\n"
     "      of the libraries, not for every call; --shard K/N runs the K-th of N\n"
     "      disjoint slices of the cases, and --merge joins the shards' folders\n"
     "      into the table of the whole sweep\n"},
    {"check",
     "  tcsim check SCENARIO.json [--strict] [--lib-dir DIR] [--allow-outside-files]\n"
     "      validate the scenario without running it: also load the deliverables to\n"
     "      see what they register and what their handlers read, and warn of\n"
     "      handler arguments they do not know, of an ERP login that cannot work,\n"
     "      and of site data the handlers will not find as configured; --strict\n"
     "      makes warnings errors\n"},
    {"demo",
     "  tcsim demo [--out DIR] [--show-console] [--program-timeout S]\n"
     "      run the bundled demo site end to end and show what happened\n"},
};

const char USAGE_NOTES[] =
    "\n"
    "DIR receives console.txt, console.gbk, syslog.txt, syslog.gbk, result.json,\n"
    "report.html, state-before.json, state.json, junit.xml (and trace.txt with\n"
    "--trace, baseline/ with --baseline), the folders temp/, tc_root/, programs/\n"
    "(the programs on the run's search path), volume/ and datasets/, and\n"
    "NAME.sqlite and tnsnames.ora for the staging databases. tcsim removes there\n"
    "only what an earlier run of its own wrote, and refuses a folder where a name\n"
    "it writes is taken; it warns when DIR lies inside a git work tree or the\n"
    "build tree it runs from.\n"
    "Deliverables are found by name in the build's library folder (--lib-dir or\n"
    "TCSIM_LIB_DIR to look elsewhere). Files a scenario refers to must lie in its\n"
    "folder or below; --allow-outside-files lifts that for scenarios you trust.\n"
    "Colour marks the verdicts on a terminal, never with NO_COLOR set.\n"
    "Exit status: 0 all held, 1 a step failed or an expectation did not hold\n"
    "(or the run differs from its baseline), 2 the command line, the scenario\n"
    "or a baseline was refused.\n";

std::string usage() {
    std::string text = "usage:\n";
    for (const CommandUsage &u : COMMAND_USAGES) text += u.text;
    return text +
           "  tcsim COMMAND --help\n  tcsim --help\n  tcsim --version\n"
           "      the version of tcsim and of the deliverables built with it\n" +
           USAGE_NOTES;
}

// The usage of one command, or nullptr for a command that has none.
const char *usage_of(const std::string &command) {
    for (const CommandUsage &u : COMMAND_USAGES)
        if (command == u.command) return u.text;
    return nullptr;
}

bool asks_for_help(const std::vector<std::string> &args) {
    for (const std::string &a : args)
        if (a == "--help" || a == "-h") return true;
    return false;
}

// How long a program the libraries wait for may run, and a sweep's case.
const long PROGRAM_LIMIT_MS = 120000;
const long CASE_LIMIT_MS = 60000;

std::string executable_dir() {
    std::string program = tcsim::own_program();
    std::size_t slash = program.find_last_of("/\\");
    return slash == std::string::npos ? "." : program.substr(0, slash);
}

tcsim::RunOptions default_options() {
    tcsim::RunOptions options;
    options.program_limit_ms = PROGRAM_LIMIT_MS;
    std::string bin = executable_dir();
    const char *lib_env = std::getenv("TCSIM_LIB_DIR");
#ifdef _WIN32
    // DLLs land beside the programs that load them, in bin.
    options.lib_dir = lib_env && *lib_env ? lib_env : bin;
#else
    options.lib_dir = lib_env && *lib_env ? lib_env : bin + "/../lib";
#endif
    options.standins_dir = bin + "/standins";
    options.tc_root_source = bin + "/../share/tcsim/tc_root";
    return options;
}

// One line for the refusal, then where to read more: the command's own
// usage, or the whole usage when no command was understood.
int refuse(const std::string &command, const std::string &message) {
    std::fprintf(stderr, "tcsim: %s%s\n", command.empty() ? "" : (command + ": ").c_str(), message.c_str());
    std::fprintf(stderr, "see tcsim %s--help\n", usage_of(command) ? (command + " ").c_str() : "");
    return 2;
}

// An error of several lines: the first after "tcsim: ", the others indented
// under it, so that a reader sees where the next message starts.
void print_error(const std::string &text) {
    std::string shown = "tcsim: ";
    for (char c : text) shown += c == '\n' ? std::string("\n  ") : std::string(1, c);
    while (!shown.empty() && (shown.back() == ' ' || shown.back() == '\n')) shown.pop_back();
    std::fprintf(stderr, "%s\n", shown.c_str());
}

// The options that take a value, so that one given last without it is
// told as such rather than as unknown.
bool takes_value(const std::string &option) {
    for (const char *o : {"--out", "--lib-dir", "--programs", "--jobs", "--case-timeout", "--program-timeout",
                          "--fault", "--shard", "--baseline", "--into"})
        if (option == o) return true;
    return false;
}

// A time limit in seconds, a fraction allowed ("0.5"), up to a day.
bool parse_seconds(const std::string &option, const std::string &text, long &milliseconds, std::string &error) {
    char *end = nullptr;
    double seconds = std::strtod(text.c_str(), &end);
    if (text.empty() || *end != '\0' || !(seconds > 0) || seconds > 86400) {
        error = option + " takes a number of seconds above 0, up to 86400, not " + text;
        return false;
    }
    milliseconds = std::max(1L, static_cast<long>(seconds * 1000 + 0.5));
    return true;
}

// "AOM_save:2:515009": the second call of AOM_save fails with 515009.
bool parse_fault(const std::string &text, tcsim::FaultSpec &fault, std::string &error) {
    std::size_t first = text.find(':'), second = text.find(':', first == std::string::npos ? first : first + 1);
    if (first == std::string::npos || second == std::string::npos) {
        error = "--fault takes FUNCTION:NTH:STATUS, not " + text;
        return false;
    }
    fault.function = text.substr(0, first);
    char *end = nullptr;
    std::string nth = text.substr(first + 1, second - first - 1), status = text.substr(second + 1);
    long n = std::strtol(nth.c_str(), &end, 10);
    bool nth_ok = !nth.empty() && *end == '\0' && n >= 1 && n <= INT_MAX;
    long s = std::strtol(status.c_str(), &end, 10);
    bool status_ok = !status.empty() && *end == '\0' && s != 0 && s >= INT_MIN && s <= INT_MAX;
    if (!nth_ok || !status_ok || !tcsim::is_server_function(fault.function)) {
        error = "--fault " + text + ": a function of the server, a call number from 1 and a non-zero status";
        return false;
    }
    fault.nth = static_cast<int>(n);
    fault.status = static_cast<int>(s);
    return true;
}

// The options run and sweep share; false with `error` for one it does not know.
struct CommandLine {
    tcsim::RunOptions options = default_options();
    tcsim::ReadOptions read_options;
    std::string scenario_path;
    std::vector<std::string> passed_on;  // --lib-dir, --allow-outside-files and --programs, for a sweep's runs
    unsigned jobs = std::max(1u, std::thread::hardware_concurrency());  // a sweep's runs side by side
    long case_limit_ms = CASE_LIMIT_MS;                                 // a sweep's run
    bool distinct = false;                                              // a sweep's cases: per call site
    std::size_t shard = 1, shards = 1;                                  // the slice of a sweep's cases
};

// "2/4": the second of four shards.
bool parse_shard(const std::string &text, std::size_t &shard, std::size_t &shards, std::string &error) {
    std::size_t slash = text.find('/');
    auto count = [](const std::string &digits, std::size_t &n) {
        if (digits.empty() || digits.size() > 5 || digits.find_first_not_of("0123456789") != std::string::npos)
            return false;
        n = std::stoul(digits);
        return n >= 1 && n <= 10000;
    };
    if (slash == std::string::npos || !count(text.substr(0, slash), shard) || !count(text.substr(slash + 1), shards) ||
        shard > shards) {
        error = "--shard takes K/N, the K-th of N shards (1 <= K <= N <= 10000), not " + text;
        return false;
    }
    return true;
}

// A sweep takes --jobs; the run options (--trace, --fault, ...) are for a
// run and a sweep's children.
bool read_command_line(const std::vector<std::string> &args, bool sweep, CommandLine &line, std::string &error,
                       bool needs_out = true) {
    const bool takes_run_options = !sweep;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string &a = args[i];
        bool has_value = i + 1 < args.size();
        if (a == "--out" && has_value)
            line.options.out_dir = args[++i];
        else if (a == "--lib-dir" && has_value) {
            line.options.lib_dir = args[++i];
            line.passed_on.insert(line.passed_on.end(), {"--lib-dir", line.options.lib_dir});
        } else if (a == "--allow-outside-files") {
            line.read_options.allow_outside_files = true;
            line.passed_on.push_back("--allow-outside-files");
        } else if (takes_run_options && a == "--trace")
            line.options.trace = true;
        else if (takes_run_options && a == "--show-console")
            line.options.show_console = true;
        else if (takes_run_options && a == "--quiet")
            line.options.quiet = true;
        else if (a == "--programs" && has_value) {
            line.options.program_dirs.push_back(args[++i]);
            line.passed_on.insert(line.passed_on.end(), {"--programs", line.options.program_dirs.back()});
        } else if (sweep && a == "--jobs" && has_value) {
            char *end = nullptr;
            long jobs = std::strtol(args[++i].c_str(), &end, 10);
            if (args[i].empty() || *end != '\0' || jobs < 1 || jobs > 256) {
                error = "--jobs takes a number from 1 to 256, not " + args[i];
                return false;
            }
            line.jobs = static_cast<unsigned>(jobs);
        } else if (sweep && a == "--distinct")
            line.distinct = true;
        else if (sweep && a == "--shard" && has_value) {
            if (!parse_shard(args[++i], line.shard, line.shards, error)) return false;
        } else if (sweep && a == "--case-timeout" && has_value) {
            if (!parse_seconds(a, args[++i], line.case_limit_ms, error)) return false;
        } else if (takes_run_options && a == "--program-timeout" && has_value) {
            if (!parse_seconds(a, args[++i], line.options.program_limit_ms, error)) return false;
        } else if (takes_run_options && a == "--baseline" && has_value) {
            line.options.baseline = args[++i];
        } else if (takes_run_options && a == "--fault" && has_value) {
            tcsim::FaultSpec fault;
            if (!parse_fault(args[++i], fault, error)) return false;
            line.options.extra_faults.push_back(fault);
        } else if (!has_value && takes_value(a)) {
            error = a + " needs a value";
            return false;
        } else if (a.rfind("--", 0) == 0) {
            error = "unknown option " + a;
            return false;
        } else if (line.scenario_path.empty())
            line.scenario_path = a;
        else {
            error = "more than one scenario given";
            return false;
        }
    }
    if (line.scenario_path.empty())
        error = "a scenario is needed";
    else if (needs_out && line.options.out_dir.empty())
        error = "--out DIR is needed";
    return error.empty();
}

// The demo warns of its folder once, not again in each of its runs.
const char OUT_WARNED[] = "TCSIM_OUT_WARNED";

// A warning on standard error when DIR lies where a run's outputs do not
// belong (output_dir.hpp); the run goes on.
void warn_of_output_dir(const std::string &dir) {
    const char *warned = std::getenv(OUT_WARNED);
    if (warned && *warned) return;
    std::string warning = tcsim::output_dir_warning(dir, executable_dir() + "/..");
    if (!warning.empty()) std::fprintf(stderr, "tcsim: warning: %s\n", warning.c_str());
}

// "tcsim run a.json --out 'my outputs'": an argument with a blank or a
// quote in single quotes, as a shell takes it back.
std::string shown_command_line(const std::string &command, const std::vector<std::string> &args) {
    std::string line = "tcsim " + command;
    for (const std::string &a : args) {
        bool plain = !a.empty() && a.find_first_of(" \t'\"\\$`&|;<>()*?") == std::string::npos;
        std::string quoted;
        for (char c : a) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
        line += " " + (plain ? a : "'" + quoted + "'");
    }
    return line;
}

int run_folder_command(const std::vector<std::string> &args);

int run_command(const std::vector<std::string> &args) {
    if (tcsim::names_a_folder(args, takes_value)) return run_folder_command(args);
    CommandLine line;
    std::string error;
    if (!read_command_line(args, false, line, error)) return refuse("run", error);
    warn_of_output_dir(line.options.out_dir);
    line.options.command_line = shown_command_line("run", args);
    line.options.pictures = true;
    if (!line.options.baseline.empty()) {
        try {
            tcsim::check_baseline_folder(line.options.baseline);
        } catch (const tcsim::BaselineError &e) {
            print_error(std::string("--baseline ") + e.what());
            return 2;
        }
        if (tcsim::lies_inside(line.options.baseline, line.options.out_dir))
            return refuse("run", "--baseline " + line.options.baseline + " lies inside the output folder " +
                                     line.options.out_dir + ", which the run makes anew; keep baselines apart");
    }
    // The programs run in groups of their own: an interrupt ends them too.
    tcsim::end_groups_on_interrupt(true);
    try {
        tcsim::Scenario scenario = tcsim::read_scenario(line.scenario_path, line.read_options);
        return tcsim::run_scenario(scenario, line.options, stdout);
    } catch (const tcsim::ScenarioError &e) {
        print_error(e.what());
        return 2;
    }
}

// `tcsim run FOLDER --out DIR`: each scenario of the folder in a tcsim of
// its own (folder_run.hpp). The options passed on to the scenarios' runs
// are refused here, once, as each run would refuse them.
int run_folder_command(const std::vector<std::string> &args) {
    tcsim::FolderRunLine folder;
    folder.jobs = CommandLine().jobs;
    std::string error;
    if (!tcsim::read_folder_run_line(args, takes_value, folder, error)) return refuse("run", error);
    CommandLine line;
    std::vector<std::string> one_run = folder.passed_on;
    one_run.insert(one_run.end(), {folder.folder + "/NAME.json", "--out", folder.out_dir + "/NAME"});
    if (!folder.baseline_dir.empty()) one_run.insert(one_run.end(), {"--baseline", folder.baseline_dir + "/NAME"});
    if (!read_command_line(one_run, false, line, error)) return refuse("run", error);
    tcsim::FolderScenarios scenarios;
    if (!tcsim::list_folder_scenarios(folder.folder, scenarios, error)) {
        print_error(error);
        return 2;
    }
    for (const std::string &skipped : scenarios.skipped) std::fprintf(stderr, "tcsim: left out: %s\n", skipped.c_str());
    warn_of_output_dir(folder.out_dir);
#ifdef _WIN32
    ::_putenv_s(OUT_WARNED, "1");
#else
    ::setenv(OUT_WARNED, "1", 1);
#endif
    // The scenarios' runs are in groups of their own: an interrupt ends
    // them, and the folder run tells which finished.
    tcsim::end_groups_on_interrupt(false);
    return tcsim::run_folder(folder, scenarios, stdout);
}

// A scenario of a folder run, started by it: `tcsim run` with its terminal
// in the file its errors go to.
int scenario_run_child(const std::vector<std::string> &args, const std::string &report) {
    if (tcsim::names_a_folder(args, takes_value)) return refuse("run", "a folder run's scenario must be a file");
    tcsim::send_output_to_errors();
    int rc = run_command(args);
    tcsim::write_report(report, "");
    return rc;
}

bool same_folder(const std::string &a, const std::string &b) {
    std::error_code failed;
    std::filesystem::path one = std::filesystem::weakly_canonical(a, failed);
    if (failed) return a == b;
    std::filesystem::path other = std::filesystem::weakly_canonical(b, failed);
    return failed ? a == b : one == other;
}

// `tcsim sweep --merge DIR... --out DIR`: the shards' folders, then where
// the whole sweep's table goes.
int merge_command(const std::vector<std::string> &args) {
    std::vector<std::string> parts;
    std::string out_dir;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--merge") continue;
        if (args[i] == "--out" && i + 1 < args.size())
            out_dir = args[++i];
        else if (args[i] == "--out")
            return refuse("sweep", "--out needs a value");
        else if (args[i].rfind("--", 0) == 0)
            return refuse("sweep", "--merge takes only the shards' folders and --out, not " + args[i]);
        else
            parts.push_back(args[i]);
    }
    if (parts.empty()) return refuse("sweep", "--merge needs the folders of the sweep's shards");
    if (out_dir.empty()) return refuse("sweep", "--out DIR is needed");
    // The merge's folder is made anew: a shard's folder would lose its part.
    for (const std::string &part : parts)
        if (same_folder(part, out_dir))
            return refuse("sweep", "--out " + out_dir + " is the folder of a shard; choose one apart from the shards'");
    std::string error;
    if (!tcsim::prepare_output_dir(
            out_dir, {{"sweep.txt", false}, {"stderr.txt", false}, {"sweep.html", false}, {"junit.xml", false}},
            error)) {
        print_error(error);
        return 2;
    }
    return tcsim::merge_sweep_parts(parts, out_dir, stdout);
}

int sweep_command(const std::vector<std::string> &args) {
    if (std::find(args.begin(), args.end(), "--merge") != args.end()) return merge_command(args);
    CommandLine line;
    std::string error;
    if (!read_command_line(args, true, line, error)) return refuse("sweep", error);
    warn_of_output_dir(line.options.out_dir);
    tcsim::SweepOptions sweep;
    sweep.out_dir = line.options.out_dir;
    sweep.passed_on = line.passed_on;
    sweep.jobs = line.jobs;
    sweep.case_limit_ms = line.case_limit_ms;
    sweep.distinct = line.distinct;
    sweep.shard = line.shard;
    sweep.shards = line.shards;
    if (!tcsim::prepare_output_dir(sweep.out_dir,
                                   {{"run", true},
                                    {"slots", true},
                                    {"replay", true},
                                    {"sweep.txt", false},
                                    {"stderr.txt", false},
                                    {"sweep.html", false},
                                    {"junit.xml", false},
                                    {"sweep-part.txt", false}},
                                   error)) {
        print_error(error);
        return 2;
    }
    try {
        tcsim::Scenario scenario = tcsim::read_scenario(line.scenario_path, line.read_options);
        // The cases run in groups of their own: an interrupt ends them, and
        // the sweep tells what it found until then.
        tcsim::end_groups_on_interrupt(false);
        return tcsim::sweep_scenario(scenario, sweep, stdout);
    } catch (const tcsim::ScenarioError &e) {
        print_error(e.what());
        return 2;
    }
}

int check_command(const std::vector<std::string> &args) {
    tcsim::CheckOptions check;
    check.run = default_options();
    tcsim::ReadOptions read_options;
    std::string scenario_path;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string &a = args[i];
        if (a == "--allow-outside-files")
            read_options.allow_outside_files = check.allow_outside_files = true;
        else if (a == "--strict")
            check.strict = true;
        else if (a == "--lib-dir" && i + 1 < args.size())
            check.run.lib_dir = args[++i];
        else if (a == "--lib-dir")
            return refuse("check", a + " needs a value");
        else if (a.rfind("--", 0) == 0)
            return refuse("check", "unknown option " + a);
        else if (scenario_path.empty())
            scenario_path = a;
        else
            return refuse("check", "more than one scenario given");
    }
    if (scenario_path.empty()) return refuse("check", "a scenario is needed");
    try {
        tcsim::Scenario scenario = tcsim::read_scenario(scenario_path, read_options);
        return tcsim::check_scenario(scenario, check, stdout);
    } catch (const tcsim::ScenarioError &e) {
        print_error(e.what());
        return 2;
    }
}

std::vector<std::string> demo_scenarios(const std::string &dir) {
    namespace fs = std::filesystem;
    std::vector<std::string> names;
    std::error_code failed;
    for (fs::directory_iterator it(fs::u8path(dir), failed), end; !failed && it != end; it.increment(failed))
        if (it->path().extension() == ".json") names.push_back(it->path().filename().u8string());
    std::sort(names.begin(), names.end());
    return names;
}

Json::Value read_json(const std::filesystem::path &path) {
    Json::Value value;
    std::ifstream in(path);
    Json::CharReaderBuilder builder;
    std::string errors;
    if (!in || !Json::parseFromStream(builder, in, &value, &errors)) return Json::Value();
    return value;
}

// The copies under datasets/ of the files a run put into its datasets: a
// file whose volume file differs from the one the run started with.
std::vector<std::string> replaced_files(const std::filesystem::path &run) {
    Json::Value before = read_json(run / "state-before.json"), after = read_json(run / "state.json");
    std::vector<std::string> copies;
    for (const Json::Value &dataset : after["datasets"])
        for (const Json::Value &file : dataset["files"]) {
            bool there_before = false;
            for (const Json::Value &old : before["datasets"])
                if (old["id"] == dataset["id"])
                    for (const Json::Value &old_file : old["files"])
                        there_before = there_before || old_file["volume_file"] == file["volume_file"];
            if (!there_before) copies.push_back(file["path"].asString());
        }
    return copies;
}

// What a person opens after the demo, scenario by scenario: the report
// first, then the documents the run stamped and the staging databases.
void show_where_to_look(const std::string &out_dir, const std::vector<std::string> &runs) {
    namespace fs = std::filesystem;
    std::printf("\nopen first:\n");
    for (const std::string &run : runs) std::printf("  %s/%s/report.html\n", out_dir.c_str(), run.c_str());
    std::vector<std::string> documents, databases;
    std::error_code failed;
    for (const std::string &run : runs) {
        fs::path folder = fs::path(out_dir) / run;
        for (const std::string &copy : replaced_files(folder)) documents.push_back((folder / copy).string());
        for (fs::directory_iterator it(folder, failed), end; !failed && it != end; it.increment(failed))
            if (it->path().extension() == ".sqlite") databases.push_back(it->path().string());
    }
    if (!documents.empty()) std::printf("the documents the runs replaced:\n");
    for (const std::string &d : documents) std::printf("  %s\n", d.c_str());
    if (!databases.empty()) std::printf("the staging databases (any SQLite client reads them):\n");
    for (const std::string &d : databases) std::printf("  %s\n", d.c_str());
}

int demo_command(const std::vector<std::string> &args) {
    tcsim::RunOptions options = default_options();
    std::string out_dir, program_limit;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--out" && i + 1 < args.size())
            out_dir = args[++i];
        else if (args[i] == "--show-console")
            options.show_console = true;
        else if (args[i] == "--program-timeout" && i + 1 < args.size()) {
            std::string error;
            program_limit = args[++i];
            if (!parse_seconds(args[i - 1], program_limit, options.program_limit_ms, error))
                return refuse("demo", error);
        } else if (takes_value(args[i]) && i + 1 == args.size())
            return refuse("demo", args[i] + " needs a value");
        else
            return refuse("demo", "unknown option " + args[i]);
    }
    if (out_dir.empty()) {
        out_dir = tcsim::make_fresh_folder("tcsim-demo");
        if (out_dir.empty()) return refuse("demo", "cannot make a folder for the demo's outputs");
    }
    std::string examples =
        std::filesystem::path(executable_dir() + "/../share/tcsim/examples/demo").lexically_normal().string();
    std::vector<std::string> scenarios = demo_scenarios(examples);
    if (scenarios.empty()) return refuse("demo", "no demo scenarios in " + examples);
    std::vector<std::string> runs;
    std::vector<tcsim::OutputEntry> planned;
    for (const std::string &name : scenarios) {
        runs.push_back(name.substr(0, name.size() - 5));
        planned.push_back({runs.back(), true});
    }
    std::string error;
    if (!tcsim::prepare_output_dir(out_dir, planned, error)) return refuse("demo", error);
    warn_of_output_dir(out_dir);
#ifdef _WIN32
    ::_putenv_s(OUT_WARNED, "1");
#else
    ::setenv(OUT_WARNED, "1", 1);
#endif
    // Each scenario runs in a process of its own, as each would on a fresh
    // server: the libraries' process-wide state never carries over.
    int worst = 0;
    for (std::size_t i = 0; i < scenarios.size(); ++i) {
        std::printf("\n=== %s\n", scenarios[i].c_str());
        std::vector<std::string> run{"run", examples + "/" + scenarios[i], "--out", out_dir + "/" + runs[i]};
        if (options.show_console) run.push_back("--show-console");
        if (!program_limit.empty()) run.insert(run.end(), {"--program-timeout", program_limit});
        tcsim::ChildEnd end = tcsim::run_child(run);
        worst = std::max(worst, end.crashed ? 1 : end.exit_code);
    }
    show_where_to_look(out_dir, runs);
    std::printf("\ndemo %s; outputs in %s\n",
                tcsim::verdict_coloured(stdout, worst == 0 ? "ran cleanly" : "FAILED", worst == 0).c_str(),
                out_dir.c_str());
    return worst;
}
int child_work(const std::string &kind, std::vector<std::string> args, const std::string &report,
               const std::string &staging_made_in) {
    if (kind == "deliverables" && args.size() == 1) return tcsim::deliverables_child(args.front(), report);
    if (kind == "run") return scenario_run_child(args, report);
    CommandLine line;
    std::string error;
    if (!read_command_line(args, false, line, error, kind != "registered")) return refuse("child", kind + ": " + error);
    tcsim::Scenario scenario = tcsim::read_scenario(line.scenario_path, line.read_options);
    if (kind == "registered") return tcsim::registered_child(scenario, line.options, report);
    line.options.staging_made_in = staging_made_in;
    if (kind == "sweep-calls" || kind == "sweep-sites" || kind == "sweep-case" || kind == "sweep-case-unkept")
        return tcsim::sweep_child(kind, scenario, line.options, report);
#ifndef _WIN32
    if (kind == "sweep-server") return tcsim::serve_sweep_cases(scenario, line.options);
#endif
    return refuse("child", "unknown kind " + kind);
}

// `tcsim child KIND ... --report FILE [--errors-to FILE] [--staging-made-in
// DIR]`: a part of a sweep's or a check's work, started by tcsim itself
// (child.hpp); DIR holds the staging databases the sweep built once for its
// cases. Not for people, so not in the usage text.
int child_command(std::vector<std::string> args) {
    std::string kind = args.empty() ? "" : args.front(), report, errors, staging_made_in;
    if (!args.empty()) args.erase(args.begin());
    const std::pair<const char *, std::string *> own_options[] = {
        {"--report", &report}, {"--errors-to", &errors}, {"--staging-made-in", &staging_made_in}};
    for (const auto &[option, value] : own_options)
        for (std::size_t i = 0; i + 1 < args.size(); ++i)
            if (args[i] == option) {
                *value = args[i + 1];
                args.erase(args.begin() + static_cast<long>(i), args.begin() + static_cast<long>(i) + 2);
                break;
            }
    // A sweep's case server is given the report file of each case with it.
    if (report.empty() && kind != "sweep-server") return refuse("child", "--report FILE is needed");
    if (!errors.empty()) tcsim::send_errors_to(errors);
#ifdef _WIN32
    // A child that crashes ends at once with its exception's code and the
    // sweep goes on: no error box waiting for someone to close it, nor a
    // debugger started.
    ::SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
    ::SetUnhandledExceptionFilter([](EXCEPTION_POINTERS *) -> LONG { return EXCEPTION_EXECUTE_HANDLER; });
#endif
    // Once its report is written a child ends at once, without the exit
    // handlers: what it leaves is the report's business (a sweep counts the
    // platform memory outstanding), not a leak checker's at exit.
    int rc = child_work(kind, args, report, staging_made_in);
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(rc);
}

int dispatch(const std::string &command, const std::vector<std::string> &args) {
    if (usage_of(command) && asks_for_help(args)) {
        std::printf("usage:\n%s%s", usage_of(command), USAGE_NOTES);
        return 0;
    }
    if (command == "run") return run_command(args);
    if (command == "check") return check_command(args);
    if (command == "sweep") return sweep_command(args);
    if (command == "demo") return demo_command(args);
    if (command == "accept") return tcsim::accept_command(args, executable_dir() + "/..", stdout);
    if (command == "diff") return tcsim::diff_command(args, executable_dir() + "/..", stdout);
    if (command == "child") return child_command(args);
    return refuse("", "unknown command " + command);
}

int dispatch_safely(const std::string &command, const std::vector<std::string> &args) {
    // A scenario's faults are refused with their place; anything else that
    // escapes (memory exhausted, say) still ends with a message, not an abort.
    try {
        return dispatch(command, args);
    } catch (const std::exception &e) {
        print_error(std::string("stopped: ") + e.what());
        return 2;
    }
}

}  // namespace

int main(int argc, char **argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty()) return refuse("", "no command given");
    std::string command = args.front();
    args.erase(args.begin());
    if (command == "--help" || command == "-h" || command == "help") {
        std::fputs(usage().c_str(), stdout);
        return 0;
    }
    if (command == "--version") {
        std::printf("tcsim %s\n", TCSIM_VERSION);
        return 0;
    }
    return dispatch_safely(command, args);
}
