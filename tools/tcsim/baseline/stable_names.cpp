/*
 * Replaces the parts of a text that change from run to run with fixed names. The constructor
 * prepares the folders, and stable() then works in turn through the run folders, the installation
 * folder, the volume file stems and the times, each pass reading the result of the one before.
 * Names with a number come from the object's own state: batch(), object() and add_volume_file()
 * number values in the order they first arrive, so the same calls in the same order give the same
 * names. A volume file has to be added before the texts that mention it are passed to stable().
 */
#include "baseline/stable_names.hpp"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "local_time.hpp"

namespace tcsim {

namespace {

// The run's start and end widened by this, for the clock's second turning.
const std::time_t SLACK_SECONDS = 2;

const char YEAR_SIGN[] = "\xe5\xb9\xb4";   // 年
const char MONTH_SIGN[] = "\xe6\x9c\x88";  // 月
const char DAY_SIGN[] = "\xe6\x97\xa5";    // 日

bool digit_at(const std::string &text, std::size_t at) {
    return at < text.size() && text[at] >= '0' && text[at] <= '9';
}

// One to `most` digits at `at`: their value, `at` moved past them.
bool number_at(const std::string &text, std::size_t &at, std::size_t most, int &value) {
    std::size_t start = at;
    value = 0;
    while (at - start < most && digit_at(text, at)) value = value * 10 + (text[at++] - '0');
    // A digit left over after `most` digits makes it fail: "20265" read with `most` 4 is no year.
    // `at` has moved even then.
    return at > start && !digit_at(text, at);
}

// A separator among `signs` at `at`: the one found, `at` moved past it.
bool sign_at(const std::string &text, std::size_t &at, std::initializer_list<const char *> signs, std::string &found) {
    for (const char *sign : signs) {
        std::string s(sign);
        if (text.compare(at, s.size(), s) == 0) {
            found = s;
            at += s.size();
            return true;
        }
    }
    return false;
}

// A date, and maybe a time, starting at `at`, in the forms the libraries
// and the database client write: 2026-03-05, 2026/3/5, 2026.03.05,
// 2026年03月05日, each maybe followed by 08:04[:09] (after a blank or a T)
// or by -8-4-9 (the form of generated file names).
struct FoundTime {
    // Just past the last byte taken: after the date alone, or after the minutes or seconds when a
    // time was read too.
    std::size_t end = 0;
    std::tm parts{};
    bool has_time = false, has_seconds = false;
    std::string form;
};

// False only when no date is here; a date followed by something that is no time is still found,
// without the time. "2026-03-05 08:04:09" gives the form "YYYY-MM-DD hh:mm:ss" and an end 19 bytes
// on.
bool time_at(const std::string &text, std::size_t at, FoundTime &found) {
    int year, month, day;
    std::size_t p = at;
    std::string first, second, day_sign;
    if (!number_at(text, p, 4, year) || p - at != 4 || year < 1970 || year > 2200) return false;
    if (!sign_at(text, p, {"-", "/", ".", YEAR_SIGN}, first) || !number_at(text, p, 2, month)) return false;
    // The second separator has to match the first, so 2026-03/05 is no date; after the year sign
    // only the month sign will do.
    const char *month_signs = first == YEAR_SIGN ? MONTH_SIGN : first.c_str();
    if (!sign_at(text, p, {month_signs}, second) || !number_at(text, p, 2, day)) return false;
    if (first == YEAR_SIGN && !sign_at(text, p, {DAY_SIGN}, day_sign)) return false;
    if (month < 1 || month > 12 || day < 1 || day > 31) return false;
    found.parts = {};
    found.parts.tm_year = year - 1900;
    found.parts.tm_mon = month - 1;
    found.parts.tm_mday = day;
    found.form = "YYYY" + first + "MM" + second + "DD" + day_sign;
    found.end = p;
    found.has_time = found.has_seconds = false;
    std::size_t q = p;
    std::string blank, colon, colon2;
    int hour, minute, second_value;
    // `q` runs ahead while found.end stays behind the day, so giving up here or on the next line
    // leaves a whole date.
    if (!sign_at(text, q, {" ", "T", "-"}, blank) || !number_at(text, q, 2, hour) || hour > 23) return true;
    const char *minute_sign = blank == "-" ? "-" : ":";
    if (!sign_at(text, q, {minute_sign}, colon) || !number_at(text, q, 2, minute) || minute > 59) return true;
    // `r` tries the seconds on its own: in "08:04:99" they are refused and the match ends after
    // "08:04". A value of 60 passes, as a leap second.
    std::size_t r = q;
    bool seconds = sign_at(text, r, {minute_sign}, colon2) && number_at(text, r, 2, second_value) && second_value < 61;
    if (blank == "-" && !seconds) return true;  // 2026-03-05-08-04 is no form anyone writes
    found.parts.tm_hour = hour;
    found.parts.tm_min = minute;
    found.has_time = true;
    found.form += blank + "hh" + colon + "mm";
    found.end = q;
    if (seconds) {
        found.parts.tm_sec = second_value;
        found.has_seconds = true;
        found.form += colon2 + "ss";
        found.end = r;
    }
    return true;
}

bool same_day(const std::tm &a, const std::tm &b) {
    return a.tm_year == b.tm_year && a.tm_mon == b.tm_mon && a.tm_mday == b.tm_mday;
}

bool path_character(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.' || c == '/' || c == '\\';
}

// Every place where `path` stands as a whole path or the start of one (not
// "out/run" inside "out/running"), given `name`.
std::string replaced_path(std::string text, const std::string &path, const char *name) {
    std::size_t name_size = std::strlen(name);
    for (std::size_t at = text.find(path); at != std::string::npos;) {
        std::size_t end = at + path.size();
        // A relative path may not begin inside a longer name ("out/run" in "about/run"), but one
        // with a leading slash may follow anything, as in "-o/tmp/run".
        bool starts = at == 0 || !path_character(text[at - 1]) || path[0] == '/';
        bool ends = end == text.size() || text[end] == '/' || text[end] == '\\' || !path_character(text[end]);
        if (starts && ends) {
            text.replace(at, path.size(), name);
            // Going on behind the inserted name keeps the loop finite: the path "run" would
            // otherwise be found again inside "<run>".
            at = text.find(path, at + name_size);
        } else {
            at = text.find(path, at + 1);
        }
    }
    return text;
}

}  // namespace

// Trailing slashes are cut from the installation folder because replaced_path wants a separator
// after the match: "/opt/x/" would not be found in "/opt/x/bin".
StableNames::StableNames(std::vector<std::string> run_folders, std::string install, std::time_t started,
                         std::time_t ended)
    : folders_(std::move(run_folders)), install_(std::move(install)), started_(started), ended_(ended) {
    // An empty folder would match at any position and scatter <run> through the text.
    folders_.erase(std::remove(folders_.begin(), folders_.end(), std::string()), folders_.end());
    // With "/a/run" before "/a/run/out", the longer folder would come out as "<run>/out" instead
    // of "<run>".
    std::sort(folders_.begin(), folders_.end(),
              [](const std::string &a, const std::string &b) { return a.size() > b.size(); });
    while (install_.size() > 1 && install_.back() == '/') install_.pop_back();
}

// The stem ends at the first dot after the last slash of either kind: "volume/word_00000005.docx"
// is kept as "word_00000005". A stem already known keeps its number.
void StableNames::add_volume_file(const std::string &name) {
    std::size_t slash = name.find_last_of("/\\");
    std::string stem = slash == std::string::npos ? name : name.substr(slash + 1);
    std::size_t dot = stem.find('.');
    if (dot != std::string::npos) stem.erase(dot);
    if (stem.size() < 4) return;  // too short to stand for one file alone
    for (const auto &known : files_)
        if (known.first == stem) return;
    // The number is fixed before the sort and stored with the stem, so reordering does not change
    // it.
    files_.push_back({stem, "<file " + std::to_string(files_.size() + 1) + ">"});
    std::sort(files_.begin(), files_.end(),
              [](const auto &a, const auto &b) { return a.first.size() > b.first.size(); });
}

std::string StableNames::batch(const std::string &value) {
    // Insertion leaves a known value alone, and the size already counts a new one: 907, 908, 907
    // give batches 1, 2, 1.
    auto [place, added] = batches_.insert({value, ""});
    if (added) place->second = "<batch " + std::to_string(batches_.size()) + ">";
    return place->second;
}

std::string StableNames::object(const std::string &name) {
    // Only '#' followed by nothing but digits is numbered; "#" and "#12a" go through stable() like
    // other text.
    if (name.size() < 2 || name[0] != '#' || name.find_first_not_of("0123456789", 1) != std::string::npos)
        return stable(name);
    auto [place, added] = objects_.insert({name, ""});
    if (added) place->second = "<object " + std::to_string(objects_.size()) + ">";
    return place->second;
}

std::string StableNames::mask_times(const std::string &text) const {
    std::string out;
    std::size_t copied = 0;
    std::tm first = local_parts(started_), last = local_parts(ended_);
    // Eight bytes is the shortest date, as in 2026/3/5. Adding to `at` avoids the wrap that
    // subtracting from a shorter text's size would cause.
    for (std::size_t at = 0; at + 8 <= text.size(); ++at) {
        if (!digit_at(text, at) || (at > 0 && digit_at(text, at - 1))) continue;
        FoundTime found;
        if (!time_at(text, at, found)) continue;
        bool of_run;
        if (found.has_time) {
            std::tm parts = found.parts;
            // Lets mktime work out whether daylight saving time held at that local time.
            parts.tm_isdst = -1;
            std::time_t when = std::mktime(&parts);
            std::time_t from = started_ - SLACK_SECONDS, to = ended_ + SLACK_SECONDS;
            // A time without seconds reads as the start of its minute: a run begun at 08:04:30 may
            // write 08:04, which is 30 seconds before its start.
            if (!found.has_seconds) from -= 60;
            of_run = when != -1 && when >= from && when <= to;
        } else {
            of_run = same_day(found.parts, first) || same_day(found.parts, last);
        }
        if (!of_run) continue;
        const char *word = found.has_time ? "<run time" : "<run date";
        bool usual = found.form == (found.has_time ? "YYYY-MM-DD hh:mm:ss" : "YYYY-MM-DD");
        out.append(text, copied, at - copied);
        out += std::string(word) + (usual ? "" : " " + found.form) + ">";
        // `copied` marks how far the input is dealt with; the decrement below cancels the loop's
        // increment, so the search goes on exactly at found.end.
        copied = at = found.end;
        --at;
    }
    if (copied == 0) return text;
    return out.append(text, copied, std::string::npos);
}

// Unlike a folder, a stem is replaced inside longer words too, which catches exported copies with
// something added to the name.
std::string StableNames::mask_files(const std::string &text) const {
    std::string out = text;
    for (const auto &[stem, name] : files_)
        for (std::size_t at = out.find(stem); at != std::string::npos; at = out.find(stem, at + name.size()))
            out.replace(at, stem.size(), name);
    return out;
}

// Times come last because a run folder may have a date in its name; once that date was masked, the
// folder would no longer be found.
std::string StableNames::stable(const std::string &text) {
    std::string out = text;
    for (const std::string &folder : folders_) out = replaced_path(out, folder, "<run>");
    if (!install_.empty()) out = replaced_path(out, install_, "<tcsim>");
    if (!files_.empty()) out = mask_files(out);
    return mask_times(out);
}

}  // namespace tcsim
