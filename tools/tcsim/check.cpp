#include "check.hpp"

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <sstream>

#include <tcserver/host.hpp>

#include "child.hpp"
#include "record.hpp"
#include "site/objects.hpp"
#include "steps/step.hpp"

namespace tcsim {

namespace {

std::vector<std::string> lines_of(const std::string &text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The deliverables in the library folder: the shared libraries that have an
// entry named after them.
std::vector<std::string> deliverables_in(const std::string &lib_dir) {
    ChildEnd end = in_child([&](int fd) {
        std::string names;
        if (DIR *d = ::opendir(lib_dir.c_str())) {
            while (dirent *entry = ::readdir(d)) {
                std::string file = entry->d_name;
                if (file.size() <= 3 || file.compare(file.size() - 3, 3, ".so") != 0) continue;
                std::string stem = file.substr(0, file.size() - 3);
                void *handle = ::dlopen((lib_dir + "/" + file).c_str(), RTLD_LAZY | RTLD_LOCAL);
                if (!handle) continue;
                for (const std::string &name : {stem, stem.rfind("lib", 0) == 0 ? stem.substr(3) : std::string()})
                    if (!name.empty() && ::dlsym(handle, (name + "_register_callbacks").c_str())) names += name + "\n";
            }
            ::closedir(d);
        }
        write_report(fd, names);
        return 0;
    });
    return lines_of(end.report);
}

// What the deliverables register when started on an empty server, without
// the scenario's faults: "h NAME" for a handler, "s NAME" for a service.
bool registered_names(const Scenario &scenario, const std::vector<std::string> &paths, CheckContext &context) {
    ChildEnd end = in_child([&](int fd) {
        int quiet = ::open("/dev/null", O_WRONLY);
        if (quiet >= 0) ::dup2(quiet, STDOUT_FILENO);
        tcs::reset();
        PartRecord startup;
        load_and_start(scenario, paths, startup);
        std::string names;
        for (const std::string &h : tcs::handler_names()) names += "h " + h + "\n";
        for (const std::string &s : tcs::service_names()) names += "s " + s + "\n";
        write_report(fd, names);
        return 0;
    });
    for (const std::string &line : lines_of(end.report)) {
        if (line.rfind("h ", 0) == 0) context.handlers.push_back(line.substr(2));
        if (line.rfind("s ", 0) == 0) context.services.push_back(line.substr(2));
    }
    return end.finished;
}

}  // namespace

void check_site(const Scenario &scenario, std::vector<Finding> &findings) {
    check_signoff_places(scenario.site.objects, findings);
}

int check_scenario(const Scenario &scenario, const CheckOptions &options, FILE *out) {
    std::vector<Finding> findings;
    CheckContext context{scenario, {}, {}};
    std::string missing;
    std::vector<std::string> paths = find_libraries(scenario, options.run, missing);
    if (!missing.empty()) {
        findings.push_back({scenario.load_at, false,
                            "\"load\" names \"" + missing + "\", which is not a deliverable in " + options.run.lib_dir +
                                " (there are: " + names_of(deliverables_in(options.run.lib_dir)) + ")"});
    } else if (!registered_names(scenario, paths, context)) {
        findings.push_back({scenario.load_at, false, "the deliverables' start-up did not come to its end"});
    } else {
        for (const auto &step : scenario.steps) step->check(context, findings);
        check_site(scenario, findings);
    }

    std::size_t errors = 0, warnings = 0;
    for (const Finding &f : findings) {
        bool counts_as_error = !f.warning || options.strict;
        (counts_as_error ? errors : warnings)++;
        std::fprintf(out, "%s:%d:%d: %s: %s\n", scenario.path.c_str(), f.at.line, f.at.column,
                     f.warning ? "warning" : "error", f.message.c_str());
    }
    if (errors) return 2;
    std::fprintf(out, "%s: ok%s\n", scenario.path.c_str(),
                 warnings ? (" (" + std::to_string(warnings) + " warning" + (warnings == 1 ? ")" : "s)")).c_str() : "");
    return 0;
}

}  // namespace tcsim
