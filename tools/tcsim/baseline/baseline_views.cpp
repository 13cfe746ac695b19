// How a run held against its baseline is told: a section at the top of the
// report, a member of result.json and lines on the terminal.
#include "baseline/baseline_verdict.hpp"

#include <filesystem>
#include <fstream>

#include "terminal_style.hpp"
#include "views/report_html.hpp"

namespace tcsim {

namespace {

// Only 1 takes the singular: 0 gives "0 differences", 1 gives "1 difference".
std::string count_text(std::size_t n) {
    return std::to_string(n) + (n == 1 ? " difference" : " differences");
}

}  // namespace

// Writes nothing for a run without --baseline. The error is tested before the count, because a
// comparison that failed can leave the count at 0 and would then read as a match.
void baseline_section(std::ostringstream &out, const BaselineVerdict &verdict) {
    if (!verdict.asked) return;
    out << "<h2 id=\"baseline\">Against the baseline</h2>\n<p>Baseline <code>" << escaped(verdict.baseline)
        << "</code>; this run's own: <code>" << escaped(verdict.run_baseline) << "</code>.</p>\n";
    if (!verdict.error.empty()) {
        out << "<p class=\"verdict failed\">Not compared: " << escaped(verdict.error) << "</p>\n";
        return;
    }
    const BaselineDifferences &d = verdict.differences;
    if (d.count == 0) {
        out << "<p class=\"verdict ok\">The run did what the baseline holds, fact for fact.</p>\n";
        return;
    }
    out << "<p class=\"verdict failed\">The run differs from the baseline: " << count_text(d.count) << ", in "
        << d.files.size() << (d.files.size() == 1 ? " file" : " files") << ".</p>\n<ul>\n";
    for (const std::string &s : d.sentences) out << "<li>" << escaped(s) << "</li>\n";
    out << "</ul>\n";
    // The count may exceed the sentences at hand; with a count of 120 and 100 sentences this tells
    // of 20 more.
    if (d.count > d.sentences.size())
        out << "<p>… and " << d.count - d.sentences.size() << " more; compare the two folders for all of them.</p>\n";
}

// "same" comes from differs(), so a failed comparison gives false even beside a count of 0. The
// "error" member is there only in that case.
Json::Value baseline_json(const BaselineVerdict &verdict) {
    Json::Value out;
    out["baseline"] = verdict.baseline;
    out["same"] = !verdict.differs();
    out["count"] = static_cast<Json::UInt64>(verdict.differences.count);
    out["differences"] = Json::Value(Json::arrayValue);
    for (const std::string &s : verdict.differences.sentences) out["differences"].append(s);
    out["files"] = Json::Value(Json::arrayValue);
    for (const std::string &f : verdict.differences.files) out["files"].append(f);
    if (!verdict.error.empty()) out["error"] = verdict.error;
    return out;
}

// Edits the end of the file in place, so a large result.json is neither parsed nor rewritten. The
// stream is opened for reading and writing, which keeps the content already there.
bool add_baseline_to_result(const std::string &path, const BaselineVerdict &verdict) {
    namespace fs = std::filesystem;
    std::error_code failed;
    std::uintmax_t size = fs::file_size(fs::u8path(path), failed);
    // An empty object and its newline, "{}\n", take 3 bytes and are refused here: a comma after
    // its opening brace would not be JSON.
    if (failed || size < 4) return false;
    std::fstream file(fs::u8path(path), std::ios::in | std::ios::out | std::ios::binary);
    char tail[2] = {0, 0};
    file.seekg(static_cast<std::streamoff>(size - 2));
    if (!file.read(tail, 2) || tail[0] != '}' || tail[1] != '\n') return false;
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "  ";
    builder["emitUTF8"] = true;
    std::string member = Json::writeString(builder, baseline_json(verdict)), indented;
    // Line breaks inside JSON strings are written as escapes, so each raw one here is layout and
    // can take two more spaces.
    for (char c : member) indented += c == '\n' ? std::string("\n  ") : std::string(1, c);
    // A file stream needs a seek between reading and writing. This one lands on the closing brace,
    // which is overwritten and written again after the new member.
    file.seekp(static_cast<std::streamoff>(size - 2));
    file << ",\n  \"baseline\" : \n  " << indented << "\n}\n";
    return static_cast<bool>(file.flush());
}

// Does not look at asked, so the caller decides whether the case exists. A failure left at nullopt
// means it passed.
JunitCase baseline_case(const std::string &classname, const BaselineVerdict &verdict) {
    JunitCase c{classname, "baseline " + verdict.baseline, std::nullopt, ""};
    if (!verdict.error.empty()) {
        c.failure = c.details = "not compared: " + verdict.error;
    } else if (verdict.differences.count > 0) {
        // Relies on the comparison keeping at least one sentence whenever it counts a difference.
        c.failure = count_text(verdict.differences.count) + ": " + verdict.differences.sentences.front();
        for (const std::string &s : verdict.differences.sentences) c.details += (c.details.empty() ? "" : "\n") + s;
    }
    return c;
}

void baseline_lines(FILE *terminal, const BaselineVerdict &verdict, bool quiet) {
    if (!verdict.asked) return;
    if (!verdict.error.empty()) {
        std::fprintf(terminal, "baseline %s: not compared: %s\n", verdict.baseline.c_str(), verdict.error.c_str());
        return;
    }
    const BaselineDifferences &d = verdict.differences;
    // The joined text is a temporary that lives until the whole call ends, so its c_str() stays
    // valid for fprintf.
    std::fprintf(
        terminal, "baseline %s: %s\n", verdict.baseline.c_str(),
        d.count == 0 ? "the same" : (count_text(d.count) + " (this run's: " + verdict.run_baseline + ")").c_str());
    if (quiet) return;
    for (const std::string &s : d.sentences) std::fprintf(terminal, "    differs: %s\n", s.c_str());
    if (d.count > d.sentences.size()) std::fprintf(terminal, "    … and %zu more\n", d.count - d.sentences.size());
}

}  // namespace tcsim
