// The parts a baseline is made of: the streaming JSON reader against
// jsoncpp, the stable names of what varies from run to run, the fact
// lines, and the comparison of kept files where lines come and go.
#include <gtest/gtest.h>
#include <json/json.h>

#include <ctime>
#include <filesystem>
#include <functional>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "baseline/baseline_compare.hpp"
#include "baseline/baseline_files.hpp"
#include "baseline/json_pull.hpp"
#include "baseline/stable_names.hpp"
#include "scratch_dir.hpp"

namespace {

using tcsim::JsonPull;
using tcsim::JsonPullError;

// Gives the reference value. The parse result and the error text are not checked here, so a text
// added to the comparison below has to be JSON that jsoncpp accepts.
Json::Value parsed(const std::string &text) {
    Json::Value value;
    std::istringstream in(text);
    Json::CharReaderBuilder builder;
    std::string errors;
    Json::parseFromStream(builder, in, &value, &errors);
    return value;
}

// Reads the whole document as one value, then calls finish(), which is what refuses anything left
// after it: "[1] 2" yields its array and fails only there. The name "doc" given to the reader is
// what the error test looks for in the messages.
Json::Value pulled(const std::string &text, tcsim::JsonPullLimits limits = {}) {
    std::istringstream in(text);
    JsonPull json(in, "doc", limits);
    Json::Value value = json.value();
    json.finish();
    return value;
}

TEST(JsonPull, ReadsWhatJsoncppReads) {
    const std::string texts[] = {
        R"({"a": [1, -2, 3.5, 1e3, true, false, null], "b": {"": "", "c": "\u00e9\u4e2d\ud83d\ude00\n\t\"\\/"}})",
        "[]",
        "  {\"x\" : {}}  ",
        // a text longer than the reader's buffer, with a character across its edge
        "[\"" + std::string(65535, 'a') + "中" + std::string(70000, 'b') + "\"]",
    };
    // The message shows just the first 80 bytes, as the last text runs to more than 135,000.
    for (const std::string &text : texts) EXPECT_EQ(pulled(text), parsed(text)) << text.substr(0, 80);
}

// Each turn of the loop uses up the value of the member just named, by text(), an array walk or
// skip(), before it asks for the next name. The closing finish() then confirms that the walk ended
// where the document does.
TEST(JsonPull, WalksADocumentMemberByMemberAndTextsInPieces) {
    std::string big(200000, 'x');
    std::istringstream in(R"({"console": ")" + big + R"(", "steps": [{"n": 1}, {"n": 2}], "skip": {"deep": [[[]]]}})");
    JsonPull json(in, "doc");
    json.begin_object();
    std::string name, console;
    std::size_t pieces = 0;
    std::vector<int> steps;
    while (json.next_member(name)) {
        if (name == "console") {
            json.text([&](const std::string &piece) {
                console += piece;
                ++pieces;
            });
        } else if (name == "steps") {
            json.begin_array();
            while (json.next_entry()) steps.push_back(json.value()["n"].asInt());
        } else {
            json.skip();
        }
    }
    json.finish();
    EXPECT_EQ(console, big);
    // More than one piece shows that the 200,000 bytes were handed over in parts; the comparison
    // before it shows that the parts join in order without loss.
    EXPECT_GT(pieces, 1u);
    EXPECT_EQ(steps, (std::vector<int>{1, 2}));
}

TEST(JsonPull, RefusesBrokenDocumentsWithTheirPlace) {
    struct Case {
        std::string text, told;
    } cases[] = {
        {R"({"a": )", "the document ends where a value belongs"},
        {R"({"a": "b)", "a text is not closed"},
        {R"(["\q"])", "an unknown escape"},
        {R"(["\ud800"])", "a lone surrogate"},
        {"[\"a\x01\"]", "a control character inside a text"},
        {R"({"a" 1})", "expected ':'"},
        {R"([1] 2)", "more after the end of the document"},
        {std::string(100, '[') + std::string(100, ']'), "nested deeper than 64 levels"},
        {"[\"" + std::string(2000, 'x') + "\"]", "a value larger than 1000 bytes"},
    };
    // Only the value size is lowered, to 1000 bytes, so that 2000 letters exceed it. The nesting
    // limit keeps its default, and the 100 open brackets go past the 64 levels the message names.
    tcsim::JsonPullLimits limits;
    limits.value_bytes = 1000;
    for (const Case &c : cases) {
        try {
            pulled(c.text, limits);
            ADD_FAILURE() << "read: " << c.text.substr(0, 40);
        } catch (const JsonPullError &e) {
            // The expected words need only occur within the message, because the document's name
            // and the byte position, checked next, stand in it too.
            EXPECT_NE(std::string(e.what()).find(c.told), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find("doc: "), std::string::npos);
            EXPECT_NE(std::string(e.what()).find("(at byte "), std::string::npos);
        }
    }
}

// Builds a local time from calendar numbers: tm counts years from 1900 and months from 0, so 2026
// and 12 become 126 and 11. The -1 leaves it to mktime to find out whether daylight saving applies
// on that date.
std::time_t local(int year, int month, int day, int hour, int minute, int second) {
    std::tm parts{};
    parts.tm_year = year - 1900;
    parts.tm_mon = month - 1;
    parts.tm_mday = day;
    parts.tm_hour = hour;
    parts.tm_min = minute;
    parts.tm_sec = second;
    parts.tm_isdst = -1;
    return std::mktime(&parts);
}

// The run lasts from 05:20:40 to 05:20:44, and the end counts as inside: 05:20:44 is replaced,
// while 05:21:30 stays. A form without seconds is replaced when its minute or day is the run's.
// Matches need clean edges, so a digit before the year, as in 12026, or letters after a folder, as
// in out/running, leave the text alone.
TEST(StableNames, NameWhatVariesAndKeepEverythingElse) {
    tcsim::StableNames names({"/srv/out/run", "out/run"}, "/opt/tcsim", local(2026, 12, 26, 5, 20, 40),
                             local(2026, 12, 26, 5, 20, 44));
    // Registered under volume/ yet recognised under temp/, so the file's own name decides, not its
    // folder. The unregistered word_00000006 keeps its name.
    names.add_volume_file("volume/word_00000005.docx");
    struct Case {
        const char *text, *stable;
    } cases[] = {
        {"2026-12-26 05:20:43", "<run time>"},
        {"at 2026/12/26 05:20:44.", "at <run time YYYY/MM/DD hh:mm:ss>."},
        {"BQ2001-2026-12-26-5-20-41.dat", "BQ2001-<run time YYYY-MM-DD-hh-mm-ss>.dat"},
        {"2026年12月26日", "<run date YYYY年MM月DD日>"},
        {"2026-12-26", "<run date>"},
        {"2026-12-26 05:20", "<run time YYYY-MM-DD hh:mm>"},
        // times that are not the run's stay
        {"2026-12-26 05:21:30", "2026-12-26 05:21:30"},
        {"2026-03-04 14:30:00", "2026-03-04 14:30:00"},
        {"2026-12-25", "2026-12-25"},
        {"12026-12-26 05:20:43", "12026-12-26 05:20:43"},
        {"2026-13-26", "2026-13-26"},
        // folders and the server's file names
        {"/srv/out/run/temp/word_00000005.docx", "<run>/temp/<file 1>.docx"},
        {"cd out/run && /opt/tcsim/bin/tcsim", "cd <run> && <tcsim>/bin/tcsim"},
        {"out/running about/out/run2", "out/running about/out/run2"},
        {"word_00000006.docx", "word_00000006.docx"},
    };
    for (const Case &c : cases) EXPECT_EQ(names.stable(c.text), c.stable) << c.text;
    // Numbers follow first appearance and are remembered: 17 is batch 1 again after 18 took 2.
    // Objects have a count of their own, starting at 1, and an id such as BQ1001/A passes
    // unchanged.
    EXPECT_EQ(names.batch("17"), "<batch 1>");
    EXPECT_EQ(names.batch("18"), "<batch 2>");
    EXPECT_EQ(names.batch("17"), "<batch 1>");
    EXPECT_EQ(names.object("#57"), "<object 1>");
    EXPECT_EQ(names.object("BQ1001/A"), "BQ1001/A");
}

TEST(FactLines, EveryTextComesBackAsItWas) {
    // The explicit length 6 keeps the NUL and what follows it; without it the string would end
    // after "nul". The last text is a backslash, x and 4, which must survive as text although the
    // same characters are refused below as an unfinished escape.
    const std::string texts[] = {"plain", "a\tb\nc\rd\\e", std::string("nul\0x\x7f", 6), "中文 · ok", "\\x4"};
    for (const std::string &text : texts) {
        std::string back;
        std::string line = tcsim::escaped_fact(text);
        EXPECT_EQ(line.find_first_of("\t\n\r"), std::string::npos);
        ASSERT_TRUE(tcsim::unescaped_fact(line, back)) << line;
        EXPECT_EQ(back, text);
    }
    std::string ignored;
    for (const char *broken : {"\\", "\\q", "\\x4", "\\xZZ", "a\tb"})
        EXPECT_FALSE(tcsim::unescaped_fact(broken, ignored)) << broken;
}

// Lines read back as they were written: with an empty last text or a
// last blank (never a blank at the line's end), also from a checkout that
// ends lines with CR LF, whose mark still makes it a baseline.
TEST(FactLines, ReadBackWhateverTheLineEnds) {
    testsupport::ScratchDir dir("fact-lines");
    ASSERT_TRUE(dir.made());
    const std::vector<std::vector<std::string>> facts = {{"step 1", ""}, {"step 1", "ERP = PW "}, {"a ", "b", ""}};
    // The position in the table is fixed here, so the name is checked before use: if the table's
    // order changes, the test stops here instead of reading another file.
    const tcsim::BaselineFile &console = tcsim::BASELINE_FILES[9];
    ASSERT_EQ(std::string(console.name), "console.txt");
    for (std::string ending : {"\n", "\r\n"}) {
        std::string folder = dir.file(ending.size() == 2 ? "crlf" : "lf");
        std::filesystem::create_directories(folder);
        // Binary mode keeps the chosen line ending as written on every platform.
        std::ofstream file(folder + "/console.txt", std::ios::binary);
        for (const std::vector<std::string> &f : facts) {
            std::string line = tcsim::fact_line(f[0], std::vector<std::string>(f.begin() + 1, f.end()));
            EXPECT_NE(line.back(), ' ');
            EXPECT_NE(line.back(), '\t');
            file << line << ending;
        }
        // Closed before the reader opens the folder, so that no line is still in the stream's
        // buffer.
        file.close();
        std::ofstream(folder + "/baseline.txt", std::ios::binary) << tcsim::BASELINE_MARK << ending;
        EXPECT_NO_THROW(tcsim::check_baseline_folder(folder)) << "the mark ended by " << ending.size() << " bytes";
        tcsim::FactReader reader(folder, console);
        tcsim::Fact fact;
        for (const std::vector<std::string> &f : facts) {
            ASSERT_TRUE(reader.next(fact));
            EXPECT_EQ(fact.where, f[0]);
            EXPECT_EQ(fact.fields, std::vector<std::string>(f.begin() + 1, f.end()));
        }
        EXPECT_FALSE(reader.next(fact));
    }
}

// Two baselines with only a console file, of the given lines.
void write_baseline(const std::string &folder, const std::vector<std::string> &console) {
    // The folder comes first, since a file stream does not create directories.
    std::filesystem::create_directories(folder);
    std::ofstream(folder + "/baseline.txt") << tcsim::BASELINE_MARK << "\n";
    std::ofstream file(folder + "/console.txt", std::ios::binary);
    for (const std::string &line : console) file << tcsim::fact_line("step 1", {line}) << "\n";
}

TEST(BaselineCompare, ALineComingOrGoingIsOneDifferenceNotAllAfterIt) {
    testsupport::ScratchDir dir("baseline-compare");
    ASSERT_TRUE(dir.made());
    std::vector<std::string> lines;
    // Every line is different, so a line that is reported can be traced to exactly one position.
    for (int i = 0; i < 5000; ++i) lines.push_back("line " + std::to_string(i));
    struct Case {
        const char *what;
        std::function<void(std::vector<std::string> &)> change;
        std::vector<std::string> told;
    } cases[] = {
        {"one more",
         [](std::vector<std::string> &l) { l.insert(l.begin() + 2500, "new"); },
         {"one console line more: step 1: new"}},
        {"one fewer",
         [](std::vector<std::string> &l) { l.erase(l.begin() + 10); },
         {"one console line fewer: step 1: line 10"}},
        {"one changed",
         [](std::vector<std::string> &l) { l[4999] = "last"; },
         {"console line 5000 differs: step 1: was line 4999, now last"}},
        {"a block replaced", [](std::vector<std::string> &l) { l.erase(l.begin() + 100, l.begin() + 300); }, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> changed = lines;
        c.change(changed);
        std::string was = dir.file(std::string(c.what) + "-was"), now = dir.file(std::string(c.what) + "-now");
        write_baseline(was, lines);
        write_baseline(now, changed);
        tcsim::BaselineDifferences d = tcsim::compare_baselines(was, now);
        if (!c.told.empty()) {
            // The whole list is compared, so a further sentence fails the case. With "new" put in
            // at 2500, the 2500 lines after it all move by one and must not be told.
            EXPECT_EQ(d.sentences, c.told);
        } else {
            // Past the window the lines are told one by one, the lines
            // that went and no others.
            EXPECT_EQ(d.count, 200u);
            EXPECT_EQ(d.sentences.front(), "one console line fewer: step 1: line 100");
        }
        EXPECT_EQ(tcsim::compare_baselines(was, was).count, 0u);
    }
}

}  // namespace
