/*
 * Turns the results of one shard into a text of tab-separated records and back, and joins the
 * parts of a sweep into one result. Writing builds the text in memory from escaped records;
 * reading takes it through a PartReader, first the header, then the cases, in the order they were
 * written. The first error stays in the reader and makes the step that met it return false, so the
 * steps chain with && and ||. Merging first checks that the parts agree and that no shard is
 * doubled or absent, then moves their cases together, sorts them and passes them to
 * write_sweep_results.
 */
#include "sweep_parts.hpp"

#include <algorithm>
#include <cinttypes>
#include <fstream>
#include <map>
#include <sstream>

#include "whole_file.hpp"

namespace tcsim {

namespace {

const char MAGIC[] = "tcsim sweep part 1";
const char PART_FILE[] = "/sweep-part.txt";

// The backslash is escaped too; otherwise a field holding a backslash followed by the letter t
// would come back as a tab.
std::string escaped(const std::string &field) {
    std::string out;
    for (char c : field) {
        if (c == '\\')
            out += "\\\\";
        else if (c == '\t')
            out += "\\t";
        else if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else
            out += c;
    }
    return out;
}

// No tab is put while the line is still empty, so the first field must not be empty; callers pass
// the record's kind there. Later fields may be: {"finding", ""} gives "finding" and a tab, which
// reads back as one empty field.
std::string record(std::initializer_list<std::string> fields) {
    std::string line;
    for (const std::string &f : fields) line += (line.empty() ? "" : "\t") + escaped(f);
    return line + "\n";
}

std::string number(std::size_t n) {
    return std::to_string(n);
}

// Padded to 16 lower-case digits because read_hex takes nothing else: 255 becomes
// 00000000000000ff. The buffer's 17th character is the terminating null.
std::string hex(std::uint64_t n) {
    char text[17];
    std::snprintf(text, sizeof text, "%016" PRIx64, n);
    return text;
}

// A part read a record at a time; the first thing wrong ends the reading
// with the file, the line and what is wrong.
class PartReader {
public:
    PartReader(const std::string &file, const std::string &text) : file_(file), lines_(text) {}

    // The next record, which must be of `kind` with `count` fields after it.
    bool next(const std::string &kind, std::size_t count, std::vector<std::string> &fields) {
        // If peek met a broken record, its error is already set and fail keeps it; this text
        // appears only for a wrong kind or the end of the part.
        if (!peek(kind)) return fail("expected a line \"" + kind + "\"");
        // Hands over the fields without the kind. The record counts as used from here on, even
        // when the field count turns out wrong.
        fields = std::vector<std::string>(fields_.begin() + 1, fields_.end());
        have_ = false;
        if (fields.size() != count)
            return fail("\"" + kind + "\" takes " + number(count) + " field(s), not " + number(fields.size()));
        return true;
    }

    // Whether the next record is of `kind`; reads it when none is waiting.
    bool peek(const std::string &kind) {
        // The record stays waiting until next takes it, so the optional kinds can be tried one
        // after the other on the same line. front() needs no check, as read_record stores at least
        // one field even for an empty line.
        if (!have_ && !read_record()) return false;
        return have_ && fields_.front() == kind;
    }

    // read_record also returns false on a broken record, so the error has to be looked at as well
    // before this counts as the end.
    bool at_end() { return !have_ && !read_record() && error_.empty(); }

    // Returns false so that a caller can return it directly. The line named is the last one read,
    // which is 0 when the part has no lines.
    bool fail(const std::string &what) {
        if (error_.empty()) error_ = file_ + ":" + number(line_) + ": " + what;
        return false;
    }
    const std::string &error() const { return error_; }

private:
    bool read_record() {
        std::string line;
        if (!error_.empty() || !std::getline(lines_, line)) return false;
        ++line_;
        fields_.clear();
        std::string field;
        // Runs one step past the line and takes a tab there, so that the last field is stored like
        // the others. An unescaped tab is therefore always a separator, while one inside a field
        // arrives as an escape.
        for (std::size_t i = 0; i <= line.size(); ++i) {
            char c = i < line.size() ? line[i] : '\t';
            if (c == '\t') {
                fields_.push_back(field);
                field.clear();
            } else if (c != '\\')
                field += c;
            else if (i + 1 < line.size() && std::string("\\tnr").find(line[i + 1]) != std::string::npos) {
                // Moving i past the escaped character keeps it from being read again: two
                // backslashes and a t give one backslash and a plain t, not a tab.
                char e = line[++i];
                field += e == 't' ? '\t' : e == 'n' ? '\n' : e == 'r' ? '\r' : '\\';
            } else
                return fail("a backslash that escapes nothing");
        }
        have_ = true;
        return true;
    }

    std::string file_;
    std::istringstream lines_;
    std::size_t line_ = 0;
    std::vector<std::string> fields_;
    bool have_ = false;
    std::string error_;
};

// A decimal number of at most `most` without sign or blanks.
bool read_count(PartReader &reader, const std::string &text, std::uint64_t most, std::uint64_t &value) {
    value = 0;
    // Nineteen digits come to at most 9999999999999999999, which fits in 64 bits, so stoull below
    // cannot throw once the characters are checked. Leading zeros are accepted.
    if (text.empty() || text.size() > 19)
        return reader.fail("\"" + text + "\" is no number up to " + std::to_string(most));
    for (char c : text)
        if (c < '0' || c > '9') return reader.fail("\"" + text + "\" is no number up to " + std::to_string(most));
    value = std::stoull(text);
    return value <= most || reader.fail("\"" + text + "\" is no number up to " + std::to_string(most));
}

// The cast does not check the range: `most` must be a value that T can hold. On failure `value`
// keeps what it had.
template <typename T>
bool read_number(PartReader &reader, const std::string &text, std::uint64_t most, T &value) {
    std::uint64_t read = 0;
    if (!read_count(reader, text, most, read)) return false;
    value = static_cast<T>(read);
    return true;
}

bool read_hex(PartReader &reader, const std::string &text, std::uint64_t &value) {
    // With exactly 16 hex digits, stoull can neither overflow nor meet a sign or a 0x prefix.
    if (text.size() != 16 || text.find_first_not_of("0123456789abcdef") != std::string::npos)
        return reader.fail("\"" + text + "\" is no fingerprint of 16 hex digits");
    value = std::stoull(text, nullptr, 16);
    return true;
}

const std::uint64_t MOST_CASES = 1000000000;  // far past any site's sweep
const std::uint64_t MOST_INT = 2147483647;

// Takes the records in the fixed order in which write_sweep_part puts them; a new record must be
// added to both at the same place. Optional ones are looked for with peek, which does not use them
// up.
bool read_header(PartReader &reader, SweepResults &r) {
    std::vector<std::string> f;
    if (!reader.next(MAGIC, 0, f)) return false;
    if (!reader.next("scenario", 1, f)) return false;
    r.scenario = f[0];
    if (r.scenario.empty()) return reader.fail("the scenario's path is empty");
    if (!reader.next("status", 1, f) || !read_number(reader, f[0], MOST_INT, r.status)) return false;
    if (!reader.next("case limit", 1, f) || !read_number(reader, f[0], MOST_INT, r.case_limit_ms)) return false;
    while (reader.peek("passed on")) {
        if (!reader.next("passed on", 1, f)) return false;
        r.passed_on.push_back(f[0]);
    }
    if (!reader.next("cases", 2, f) || !read_number(reader, f[0], MOST_CASES, r.cases) ||
        !read_hex(reader, f[1], r.fingerprint))
        return false;
    r.distinct = reader.peek("distinct");
    if (r.distinct && (!reader.next("distinct", 2, f) || !read_number(reader, f[0], MOST_CASES, r.sites) ||
                       !read_number(reader, f[1], UINT64_MAX >> 1, r.calls)))
        return false;
    if (!reader.next("shard", 2, f) || !read_number(reader, f[0], MOST_CASES, r.shard) ||
        !read_number(reader, f[1], MOST_CASES, r.shards))
        return false;
    // read_cases divides by r.shards and subtracts 1 from r.shard, so both have to be at least 1
    // before any case is read.
    if (r.shards < 1 || r.shard < 1 || r.shard > r.shards)
        return reader.fail("shard " + number(r.shard) + " of " + number(r.shards) + " is no shard");
    if (reader.peek("own run hung")) {
        if (!reader.next("own run hung", 0, f)) return false;
        r.own_run_hung = true;
    }
    if (reader.peek("interrupted")) {
        if (!reader.next("interrupted", 1, f) || !read_number(reader, f[0], 255, r.interrupted)) return false;
        // In the results 0 means that the sweep was not interrupted, so a record saying 0 would
        // contradict itself.
        if (r.interrupted == 0) return reader.fail("no signal is numbered 0");
    }
    return true;
}

// Needs the header read before it: the case count, the shard and the distinct flag there decide
// which case lines are accepted.
bool read_cases(PartReader &reader, SweepResults &r) {
    std::vector<std::string> f;
    while (reader.peek("case")) {
        if (!reader.next("case", 8, f)) return false;
        CaseResult c;
        if (!read_number(reader, f[0], r.cases, c.number) || !read_number(reader, f[3], MOST_INT, c.call.nth) ||
            !read_number(reader, f[6], UINT64_MAX >> 1, c.call.site_calls))
            return false;
        // Shard 2 of 3 holds the cases 2, 5, 8 and so on: for 5, (5 - 1) % 3 is 1, which is 2 - 1.
        // Case 6 gives 2 and is refused.
        if (c.number < 1 || (c.number - 1) % r.shards != r.shard - 1)
            return reader.fail("case " + f[0] + " is not one of shard " + number(r.shard) + " of " + number(r.shards));
        // Numbers must rise strictly, which also rules out the same case twice.
        if (!r.done.empty() && c.number <= r.done.back().number) return reader.fail("case " + f[0] + " out of order");
        if (f[1] != "0" && f[1] != "1") return reader.fail("hung is 0 or 1, not \"" + f[1] + "\"");
        c.hung = f[1] == "1";
        c.call.function = f[2];
        c.call.site = f[4];
        c.call.occurrence = f[5];
        c.verdict = f[7];
        // The empty string is in the list because a case may come without an occurrence.
        static const char *const OCCURRENCES[] = {"", "first", "last", "only"};
        if (std::find(std::begin(OCCURRENCES), std::end(OCCURRENCES), c.call.occurrence) == std::end(OCCURRENCES))
            return reader.fail("\"" + c.call.occurrence + "\" is no occurrence (first, last, only)");
        if (c.call.function.empty() || c.call.nth < 1 || c.verdict.empty())
            return reader.fail("a case needs a function, an nth call from 1 and a verdict");
        // Fails both ways: when a distinct sweep has a case without a site, and when a sweep of
        // every call has one with a site.
        if (r.distinct != !c.call.site.empty())
            return reader.fail("a case's call site must be given in a distinct sweep only");
        // Findings follow their case line, so the case is stored only after they have been
        // collected.
        while (reader.peek("finding")) {
            if (!reader.next("finding", 1, f)) return false;
            c.findings.push_back(f[0]);
        }
        r.done.push_back(std::move(c));
    }
    if (!reader.next("end", 1, f)) return false;
    std::size_t listed = 0;
    if (!read_number(reader, f[0], MOST_CASES, listed)) return false;
    // The count shows a part that lost case lines. Fewer cases than the shard has are accepted;
    // only more are refused below.
    if (listed != r.done.size())
        return reader.fail("the end counts " + f[0] + " cases, the part holds " + number(r.done.size()));
    if (r.done.size() > cases_of_shard(r)) return reader.fail("more cases than the shard has");
    return reader.at_end() || reader.fail("more after the end");
}

// What tells two parts of one sweep from parts of two: all but the shard,
// what ran and how it ended.
std::string sweep_difference(const SweepResults &a, const SweepResults &b) {
    // Each text completes the message "A and B are parts ..." in merge_sweep_parts; an empty one
    // means that the two belong together.
    if (a.scenario != b.scenario) return "of sweeps of different scenarios (" + a.scenario + ", " + b.scenario + ")";
    if (a.status != b.status) return "of sweeps failing calls with different statuses";
    if (a.case_limit_ms != b.case_limit_ms) return "of sweeps with different case limits";
    if (a.passed_on != b.passed_on) return "of sweeps run with different options";
    if (a.distinct != b.distinct) return "of a sweep of distinct call sites and a sweep of every call";
    // The fingerprint is compared beside the count, so the message can name the same number twice
    // when only the fingerprint, the sites or the calls differ.
    if (a.cases != b.cases || a.fingerprint != b.fingerprint || a.sites != b.sites || a.calls != b.calls)
        return "of sweeps with different cases (" + number(a.cases) + " and " + number(b.cases) +
               "): their counting runs differed";
    if (a.shards != b.shards)
        return "of different numbers of shards (" + number(a.shards) + ", " + number(b.shards) + ")";
    return "";
}

// The last read is usually short and fails, yet gcount tells what it got: 70000 bytes are written
// as 65536 and then 4464. A file that cannot be opened adds nothing.
void append_file(std::ofstream &out, const std::string &file) {
    std::ifstream in(file, std::ios::binary);
    char piece[1 << 16];
    while (in.read(piece, sizeof piece) || in.gcount() > 0) out.write(piece, in.gcount());
}

}  // namespace

void write_sweep_part(const std::string &sweep_dir, const SweepResults &r) {
    std::string part = record({MAGIC}) + record({"scenario", r.scenario}) +
                       record({"status", std::to_string(r.status)}) +
                       record({"case limit", std::to_string(r.case_limit_ms)});
    for (const std::string &a : r.passed_on) part += record({"passed on", a});
    part += record({"cases", number(r.cases), hex(r.fingerprint)});
    if (r.distinct) part += record({"distinct", number(r.sites), number(r.calls)});
    part += record({"shard", number(r.shard), number(r.shards)});
    if (r.own_run_hung) part += record({"own run hung"});
    if (r.interrupted) part += record({"interrupted", std::to_string(r.interrupted)});
    // The cases go out in the order of r.done, and read_cases refuses numbers that do not rise, so
    // r.done must be sorted by case number here.
    for (const CaseResult &c : r.done) {
        part += record({"case", number(c.number), c.hung ? "1" : "0", c.call.function, std::to_string(c.call.nth),
                        c.call.site, c.call.occurrence, number(c.call.site_calls), c.verdict});
        for (const std::string &f : c.findings) part += record({"finding", f});
    }
    part += record({"end", number(r.done.size())});
    write_whole_file(sweep_dir + PART_FILE, part);
}

bool read_sweep_part(const std::string &sweep_dir, SweepResults &results, std::string &error) {
    const std::string file = sweep_dir + PART_FILE;
    std::string text;
    switch (read_own_file(file, SWEEP_PART_LIMIT, text)) {
    case OwnFile::read: break;
    case OwnFile::missing: error = file + ": no such file (is " + sweep_dir + " a sweep's folder?)"; return false;
    case OwnFile::too_large: error = file + ": larger than " + number(SWEEP_PART_LIMIT) + " bytes"; return false;
    default: error = file + ": cannot be read as a plain file"; return false;
    }
    // Clears what the caller's object held, as the readers append to its lists. After a failure it
    // may be partly filled and must not be used.
    results = SweepResults{};
    PartReader reader(file, text);
    bool read = read_header(reader, results) && read_cases(reader, results);
    if (!read) error = reader.error().empty() ? file + ": not a sweep's part" : reader.error();
    return read;
}

int merge_sweep_parts(const std::vector<std::string> &part_dirs, const std::string &out_dir, FILE *terminal) {
    std::vector<SweepResults> parts(part_dirs.size());
    std::map<std::size_t, std::size_t> by_shard;  // shard -> its part
    for (std::size_t i = 0; i < part_dirs.size(); ++i) {
        std::string error;
        if (!read_sweep_part(part_dirs[i], parts[i], error)) {
            std::fprintf(stderr, "tcsim: %s\n", error.c_str());
            return 2;
        }
        std::string difference = sweep_difference(parts.front(), parts[i]);
        if (!difference.empty()) {
            std::fprintf(stderr, "tcsim: %s and %s are parts %s\n", part_dirs.front().c_str(), part_dirs[i].c_str(),
                         difference.c_str());
            return 2;
        }
        // emplace leaves an existing entry alone, so `taken` then points to the earlier folder
        // with this shard, and the message can name both.
        auto [taken, first] = by_shard.emplace(parts[i].shard, i);
        if (!first) {
            std::fprintf(stderr, "tcsim: %s and %s are both shard %zu of %zu\n", part_dirs[taken->second].c_str(),
                         part_dirs[i].c_str(), parts[i].shard, parts[i].shards);
            return 2;
        }
    }
    // read_header keeps each shard number within 1 to shards, so finding all of these means that
    // the set is complete. With shards 1 and 3 of 3 given, shard 2 is reported.
    for (std::size_t shard = 1; shard <= parts.front().shards; ++shard)
        if (!by_shard.count(shard)) {
            std::fprintf(stderr, "tcsim: shard %zu of %zu is missing: give the folders of all %zu shards\n", shard,
                         parts.front().shards, parts.front().shards);
            return 2;
        }

    // The first part supplies the values that all parts share. It becomes shard 1 of 1 to stand
    // for the whole sweep, and its cases are dropped so that the loop does not add them twice.
    SweepResults merged = parts.front();
    merged.shard = merged.shards = 1;
    merged.done.clear();
    // Opened only after the checks, so a refused merge does not empty a stderr.txt already in the
    // folder.
    std::ofstream errors(out_dir + "/stderr.txt", std::ios::binary | std::ios::trunc);
    // The map goes by shard number, whatever the order of the folders given. If several shards
    // were interrupted, the signal of the lowest one is kept.
    for (const auto &[shard, i] : by_shard) {
        SweepResults &part = parts[i];
        merged.own_run_hung = merged.own_run_hung || part.own_run_hung;
        if (!merged.interrupted) merged.interrupted = part.interrupted;
        std::move(part.done.begin(), part.done.end(), std::back_inserter(merged.done));
        errors << "--- shard " << shard << " of " << part.shards << " (" << part_dirs[i] << ")\n";
        append_file(errors, part_dirs[i] + "/stderr.txt");
    }
    // The shards' cases interleave: of two shards, one brings 1, 3, 5 and the other 2, 4, 6.
    std::sort(merged.done.begin(), merged.done.end(),
              [](const CaseResult &a, const CaseResult &b) { return a.number < b.number; });
    return write_sweep_results(merged, out_dir, 0, terminal);
}

}  // namespace tcsim
