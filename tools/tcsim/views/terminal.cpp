// The summary a person sees on the terminal after a run: each part with
// its status, errors, bypass switches and problems, then the verdict.
#include "views/views.hpp"

#include "charset.hpp"

namespace tcsim {

namespace {

std::string heading(const PartRecord &part, std::size_t libraries) {
    if (part.number == 0) return "start-up of " + std::to_string(libraries) + " deliverable(s)";
    std::string label = "step " + std::to_string(part.number) + ": " + part.kind + " " + part.summary;
    if (!part.title.empty()) label += " (" + part.title + ")";
    return label;
}

void show_part(FILE *terminal, const std::string &title, const PartRecord &part, const TerminalOptions &options,
               const Secrets &secrets) {
    std::fprintf(terminal, "--- %s\n", secrets.mask_utf8(title).c_str());
    if (options.show_console) {
        std::string console = secrets.mask_utf8(gbk_to_utf8(part.console));
        std::fputs(console.c_str(), terminal);
        if (!console.empty() && console.back() != '\n') std::fputc('\n', terminal);
    }
    if (part.status) std::fprintf(terminal, "    => status %d\n", *part.status);
    for (const tcs::StoredError &e : part.errors_left)
        std::fprintf(terminal, "    => error %d stored: %s\n", e.code, secrets.mask_utf8(gbk_to_utf8(e.text)).c_str());
    std::fprintf(terminal, "    => application bypass %s, ITK bypass %s\n", part.application_bypass ? "on" : "off",
                 part.itk_bypass ? "on" : "off");
    for (const std::string &p : part.problems) std::fprintf(terminal, "    !! %s\n", secrets.mask_utf8(p).c_str());
}

}  // namespace

void terminal_view(FILE *terminal, const Scenario &scenario, const RunRecord &record, const std::string &out_dir,
                   const TerminalOptions &options, const Secrets &secrets) {
    if (!scenario.title.empty()) std::fprintf(terminal, "%s\n", scenario.title.c_str());
    for (const PartRecord &part : record.parts()) {
        show_part(terminal, heading(part, scenario.load.size()), part, options, secrets);
        std::string syslog = gbk_to_utf8(syslog_text(part));
        if (part.number == 0 && options.show_console && !syslog.empty())
            std::fprintf(terminal, "--- system log of the start-up\n%s", secrets.mask_utf8(syslog).c_str());
    }
    std::fprintf(terminal, "%s: %s (outputs in %s)\n", scenario.path.c_str(), record.ok() ? "ok" : "FAILED",
                 out_dir.c_str());
}

}  // namespace tcsim
