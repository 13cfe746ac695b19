// tcsim: plays the server for the extension libraries. It loads them, runs
// their start-up and a scenario's steps on a simulated site, and writes what
// happened. See docs/scenario-format.md.
#include <dirent.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "runner.hpp"
#include "scenario.hpp"

namespace {

const char USAGE[] =
    "usage:\n"
    "  tcsim run SCENARIO.json --out DIR [--trace] [--show-console] [--lib-dir DIR]\n"
    "            [--allow-outside-files]\n"
    "      run a scenario; exit 0 when every step ran and every expectation held\n"
    "  tcsim check SCENARIO.json [--allow-outside-files]\n"
    "      only read and validate the scenario\n"
    "  tcsim demo [--out DIR]\n"
    "      run the bundled demo site end to end and show what happened\n"
    "  tcsim --help\n"
    "\n"
    "DIR receives console.txt, console.gbk, syslog.txt, result.json, state.json\n"
    "(and trace.txt with --trace). tcsim removes there only what an earlier run of\n"
    "its own wrote, and refuses a folder where a name it writes is taken.\n"
    "Deliverables are found by name in the build's library folder (--lib-dir or\n"
    "TCSIM_LIB_DIR to look elsewhere). Files a scenario refers to must lie in its\n"
    "folder or below; --allow-outside-files lifts that for scenarios you trust.\n"
    "Exit status: 0 all held, 1 a step failed or an expectation did not hold,\n"
    "2 the command line or the scenario was refused.\n";

std::string executable_dir() {
    char path[PATH_MAX];
    ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return ".";
    path[n] = '\0';
    std::string p(path);
    return p.substr(0, p.rfind('/'));
}

tcsim::RunOptions default_options() {
    tcsim::RunOptions options;
    std::string bin = executable_dir();
    const char *lib_env = std::getenv("TCSIM_LIB_DIR");
    options.lib_dir = lib_env && *lib_env ? lib_env : bin + "/../lib";
    options.standins_dir = bin + "/standins";
    return options;
}

int refuse(const std::string &message) {
    std::fprintf(stderr, "tcsim: %s\n%s", message.c_str(), USAGE);
    return 2;
}

int run_command(const std::vector<std::string> &args) {
    tcsim::RunOptions options = default_options();
    tcsim::ReadOptions read_options;
    std::string scenario_path;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string &a = args[i];
        if (a == "--out" && i + 1 < args.size()) options.out_dir = args[++i];
        else if (a == "--lib-dir" && i + 1 < args.size()) options.lib_dir = args[++i];
        else if (a == "--trace") options.trace = true;
        else if (a == "--show-console") options.show_console = true;
        else if (a == "--allow-outside-files") read_options.allow_outside_files = true;
        else if (a.rfind("--", 0) == 0) return refuse("unknown option " + a);
        else if (scenario_path.empty()) scenario_path = a;
        else return refuse("more than one scenario given");
    }
    if (scenario_path.empty()) return refuse("run needs a scenario");
    if (options.out_dir.empty()) return refuse("run needs --out DIR");
    try {
        tcsim::Scenario scenario = tcsim::read_scenario(scenario_path, read_options);
        return tcsim::run_scenario(scenario, options, stdout);
    } catch (const tcsim::ScenarioError &e) {
        std::fprintf(stderr, "tcsim: %s\n", e.what());
        return 2;
    }
}

int check_command(const std::vector<std::string> &args) {
    tcsim::ReadOptions read_options;
    std::string scenario_path;
    for (const std::string &a : args) {
        if (a == "--allow-outside-files") read_options.allow_outside_files = true;
        else if (a.rfind("--", 0) == 0) return refuse("unknown option " + a);
        else if (scenario_path.empty()) scenario_path = a;
        else return refuse("check needs exactly one scenario");
    }
    if (scenario_path.empty()) return refuse("check needs a scenario");
    try {
        tcsim::read_scenario(scenario_path, read_options);
        std::printf("%s: ok\n", scenario_path.c_str());
        return 0;
    } catch (const tcsim::ScenarioError &e) {
        std::fprintf(stderr, "tcsim: %s\n", e.what());
        return 2;
    }
}

std::vector<std::string> demo_scenarios(const std::string &dir) {
    std::vector<std::string> names;
    if (DIR *d = ::opendir(dir.c_str())) {
        while (dirent *entry = ::readdir(d)) {
            std::string name = entry->d_name;
            if (name.size() > 5 && name.compare(name.size() - 5, 5, ".json") == 0) names.push_back(name);
        }
        ::closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Each demo scenario runs in a process of its own, as each would on a fresh
// server: the libraries' process-wide state never carries over.
int demo_command(const std::vector<std::string> &args) {
    tcsim::RunOptions options = default_options();
    options.show_console = true;
    std::string out_dir;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--out" && i + 1 < args.size()) out_dir = args[++i];
        else return refuse("unknown demo option " + args[i]);
    }
    if (out_dir.empty()) {
        std::error_code no_temp;
        std::string pattern = (std::filesystem::temp_directory_path(no_temp) / "tcsim-demo-XXXXXX").string();
        if (no_temp || !::mkdtemp(pattern.data())) return refuse("cannot make a folder for the demo's outputs");
        out_dir = pattern;
    }
    ::mkdir(out_dir.c_str(), 0755);
    std::string examples = executable_dir() + "/../share/tcsim/examples/demo";
    std::vector<std::string> scenarios = demo_scenarios(examples);
    if (scenarios.empty()) return refuse("no demo scenarios in " + examples);
    int worst = 0;
    for (const std::string &name : scenarios) {
        std::fflush(stdout);
        pid_t child = ::fork();
        if (child == 0) {
            try {
                tcsim::Scenario scenario = tcsim::read_scenario(examples + "/" + name);
                options.out_dir = out_dir + "/" + name.substr(0, name.size() - 5);
                std::printf("\n=== %s\n", name.c_str());
                std::_Exit([&] {
                    int rc = tcsim::run_scenario(scenario, options, stdout);
                    std::fflush(stdout);
                    return rc;
                }());
            } catch (const tcsim::ScenarioError &e) {
                std::fprintf(stderr, "tcsim: %s\n", e.what());
                std::_Exit(2);
            }
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        int rc = WIFEXITED(status) ? WEXITSTATUS(status) : 1;
        worst = std::max(worst, rc);
    }
    std::printf("\ndemo %s; outputs in %s\n", worst == 0 ? "ran cleanly" : "FAILED", out_dir.c_str());
    return worst;
}

int dispatch(const std::string &command, const std::vector<std::string> &args) {
    // A scenario's faults are refused with their place; anything else that
    // escapes (memory exhausted, say) still ends with a message, not an abort.
    try {
        return dispatch(command, args);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "tcsim: stopped: %s\n", e.what());
        return 2;
    }
}

}  // namespace

int main(int argc, char **argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty()) return refuse("no command given");
    std::string command = args.front();
    args.erase(args.begin());
    if (command == "--help" || command == "-h" || command == "help") {
        std::fputs(USAGE, stdout);
        return 0;
    }
    if (command == "run") return run_command(args);
    if (command == "check") return check_command(args);
    if (command == "demo") return demo_command(args);
    return refuse("unknown command " + command);
}
