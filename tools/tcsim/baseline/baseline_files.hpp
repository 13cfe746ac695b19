// The files of a baseline folder and the form of their lines. Each file is
// a list of facts, one a line, in UTF-8:
//
//     WHERE<TAB>FIELD<TAB>FIELD...
//
// WHERE names what the fact is about ("step 1 · BQ1001/A-master ·
// bq2_shrq"), the fields say it; a field NAME=VALUE names its part
// ("argument 2=-jar"). A backslash, a tab, a carriage return and a line
// feed inside a text are written \\, \t, \r and \n, any other control
// character \xNN; a line never ends in a blank: a last text that is empty
// is written \e, a last blank \x20. Files whose order carries meaning (console, statements,
// rows) keep the run's order; the others are sorted by byte order.
//
// A baseline is read back as outside input: each file at most
// MOST_FILE_BYTES, each line at most MOST_LINE_BYTES, no other files named
// than these; a fault is a BaselineError naming the file and line.
#pragma once

#include <cstddef>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace tcsim {

struct BaselineError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

enum class FactOrder { kept, sorted };

struct BaselineFile {
    const char *name;  // under the baseline folder
    FactOrder order;
    const char *noun;   // "console line": how a sentence calls one of its facts
    bool named_fields;  // its fields are NAME=VALUE, and a difference names those that differ
};

// Every file of a baseline, in the order a comparison tells them.
extern const BaselineFile BASELINE_FILES[];
extern const std::size_t BASELINE_FILE_COUNT;

// The first line of a baseline's baseline.txt, which marks the folder as one.
extern const char BASELINE_MARK[];
extern const char BASELINE_MARK_FILE[];

constexpr std::size_t MOST_LINE_BYTES = 1u << 20;
constexpr unsigned long long MOST_FILE_BYTES = 4ull << 30;

// A text as it stands in a fact line, and back.
std::string escaped_fact(const std::string &text);
// False for a malformed escape.
bool unescaped_fact(const std::string &text, std::string &out);

struct Fact {
    std::string where;
    std::vector<std::string> fields;  // unescaped
    std::string line;                 // as written, escaped
    std::size_t number = 0;           // its line in the file, from 1
};

// A fact file read one line at a time; a missing file is an empty one.
class FactReader {
public:
    FactReader(const std::string &folder, const BaselineFile &file);
    bool next(Fact &fact);
    const std::string &path() const { return path_; }

private:
    std::string path_;
    std::ifstream in_;
    std::size_t line_ = 0;
    unsigned long long bytes_ = 0;
};

// The line of a fact, escaped, without its line feed.
std::string fact_line(const std::string &where, const std::vector<std::string> &fields);

// Checks that `folder` is a baseline: a folder whose baseline.txt starts
// with the mark. Throws BaselineError saying what it is instead.
void check_baseline_folder(const std::string &folder);

}  // namespace tcsim
