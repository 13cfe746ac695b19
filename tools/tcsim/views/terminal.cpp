// What a person sees on the terminal after a run: a line per part saying
// what it did (properties written, errors, failure reports, programs,
// statements), under it first the causes of what went wrong ("cause:"
// lines, causes.hpp), then each error, failure report and problem, then the
// verdict and where to look.
// With --show-console each part's console comes first; with --quiet only
// the verdict is left.
#include "views/views.hpp"

#include "charset.hpp"
#include "staging_changes.hpp"
#include "views/causes.hpp"
#include "terminal_style.hpp"

namespace tcsim {

namespace {

std::string counted(std::size_t n, const char *one, const char *many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

std::string heading(const PartRecord &part, std::size_t libraries) {
    if (part.number == 0) return "start-up of " + counted(libraries, "deliverable", "deliverables");
    std::string label = "step " + std::to_string(part.number) + " " + part.kind + " " + part.summary;
    if (!part.title.empty()) label += " (" + part.title + ")";
    return label;
}

std::string facts(const PartRecord &part) {
    std::string line;
    if (part.status) line += "status " + std::to_string(*part.status) + ", ";
    line += counted(property_writes(part).size(), "property written", "properties written") + ", ";
    line += counted(errors_stored(part).size(), "error", "errors") + ", ";
    line += counted(part.failure_reports.size(), "failure report", "failure reports");
    if (!part.processes.empty()) line += ", " + counted(part.processes.size(), "program started", "programs started");
    std::size_t statements = 0;
    for (const ocisub::Event &e : part.database_events) statements += e.kind == ocisub::Event::Kind::statement;
    if (statements) line += ", " + counted(statements, "statement", "statements");
    std::size_t inserted = 0, remarked = 0;
    for (const RowChange &c : staging_row_changes(part))
        if (!c.rolled_back) (c.inserted ? inserted : remarked) += static_cast<std::size_t>(c.rows);
    if (inserted) line += ", " + counted(inserted, "row inserted", "rows inserted");
    if (remarked) line += ", " + counted(remarked, "row re-marked", "rows re-marked");
    if (part.application_bypass) line += "; the application bypass is on";
    return line;
}

// The part's texts are masked in the record; the heading is made of them.
void show_part(FILE *terminal, const std::string &title, const PartRecord &part, const TerminalOptions &options) {
    if (options.show_console) {
        std::fprintf(terminal, "--- %s\n", title.c_str());
        std::string console = gbk_to_utf8(console_text(part));
        std::fputs(console.c_str(), terminal);
        if (!console.empty() && console.back() != '\n') std::fputc('\n', terminal);
    }
    std::fprintf(terminal, "%s: %s\n", title.c_str(), facts(part).c_str());
    for (const std::string &cause : causes(part)) std::fprintf(terminal, "    cause: %s\n", cause.c_str());
    for (const tcs::StoredError &e : errors_stored(part))
        std::fprintf(terminal, "    error %d: %s\n", e.code, gbk_to_utf8(e.text).c_str());
    for (const FailureReport &r : part.failure_reports)
        std::fprintf(terminal, "    failure report: %s returns [%d] (%s, line %d)\n", gbk_to_utf8(r.call).c_str(),
                     r.status, r.unit.c_str(), r.line);
    for (const std::string &p : part.problems) std::fprintf(terminal, "    !! %s\n", p.c_str());
}

}  // namespace

void terminal_view(FILE *terminal, const Scenario &scenario, const RunRecord &record, const std::string &out_dir,
                   const TerminalOptions &options) {
    if (!options.quiet) {
        if (!scenario.title.empty()) std::fprintf(terminal, "%s\n", scenario.title.c_str());
        for (const PartRecord &part : record.parts())
            show_part(terminal, heading(part, scenario.load.size()), part, options);
    }
    bool differs = options.baseline && options.baseline->differs();
    if (options.baseline) baseline_lines(terminal, *options.baseline, options.quiet);
    const char *verdict = !record.ok() ? "FAILED" : differs ? "differs from its baseline" : "ok";
    std::fprintf(terminal, "%s: %s (outputs in %s)\n", scenario.path.c_str(),
                 verdict_coloured(terminal, verdict, record.ok() && !differs).c_str(), out_dir.c_str());
}

}  // namespace tcsim
