// Runs held against accepted baselines, through tcsim as a site runs it:
// two runs of a scenario keep the same baseline, each kind of change a site
// makes is told as what it changed and nothing else, and a baseline that is
// broken, or an accept that fails, loses nothing.
#include <gtest/gtest.h>
#include <json/json.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "commands.hpp"
#include "scratch_dir.hpp"

namespace fs = std::filesystem;

namespace {

using testsupport::read_all;
using testsupport::ScratchDir;

// An absent exit_code compares unequal to every number, so a check such as
// EXPECT_EQ(run.exit_code, 0) also fails when run_program hands back no status.
struct Tcsim {
    std::optional<int> exit_code;
    std::string output;
};

// Runs the program with its output going to tcsim.log in the scratch folder, then reads that log
// back. Calls on one ScratchDir share the log's path, so the text is copied into the result before
// a later call can touch the file. The arguments are taken by value because the program's own path
// is put in front of them.
Tcsim tcsim(std::vector<std::string> arguments, const ScratchDir &dir) {
    std::string log = dir.file("tcsim.log");
    arguments.insert(arguments.begin(), TCSIM_PATH);
    std::optional<int> status = testsupport::run_program(arguments, log);
    return {status, read_all(log)};
}

// Parse errors are dropped: a missing file gives a null value. Looking up a member of null gives
// null again and its asUInt is 0, so a test that needs content has to check for it, as the count
// check in BaselineChanges does.
Json::Value read_json(const std::string &path) {
    Json::Value value;
    std::ifstream in(path, std::ios::binary);
    Json::CharReaderBuilder builder;
    std::string errors;
    Json::parseFromStream(builder, in, &value, &errors);
    return value;
}

void write_json(const std::string &path, const Json::Value &value) {
    Json::StreamWriterBuilder builder;
    builder["emitUTF8"] = true;
    // The stream is a temporary, so the file is flushed and closed when this statement ends,
    // before a tcsim process can open it.
    std::ofstream(path, std::ios::binary) << Json::writeString(builder, value);
}

std::vector<std::string> demo_scenarios() {
    std::vector<std::string> names;
    // The iterator does not go into subfolders, so the scenarios under rehearsal and the folders
    // under baselines are not picked up here.
    for (const fs::directory_entry &e : fs::directory_iterator(DEMO_DIR))
        if (e.path().extension() == ".json") names.push_back(e.path().stem().string());
    // A directory iterator gives its entries in no fixed order; sorting makes the runs come in the
    // same order every time.
    std::sort(names.begin(), names.end());
    return names;
}

std::string demo(const std::string &name) {
    return std::string(DEMO_DIR) + "/" + name + ".json";
}

// Every file of a folder, by its path under it, with its bytes.
std::map<std::string, std::string> files_of(const std::string &folder) {
    // Keys are relative paths in sorted order, so two folders at different places compare equal
    // when their files and bytes do.
    std::map<std::string, std::string> files;
    for (const fs::directory_entry &e : fs::recursive_directory_iterator(folder))
        if (e.is_regular_file()) files[fs::relative(e.path(), folder).string()] = read_all(e.path().string());
    return files;
}

// Both rounds run and accept each scenario in folders of their own, then the two baselines are
// compared file by file and the two run folders by diff. An output path, a clock reading or an
// unstable order that got into a baseline file would show up as a difference.
TEST(BaselineOfDemo, TwoRunsOfEveryScenarioGiveTheSameBaselineByteForByte) {
    ScratchDir dir("baseline-twice");
    ASSERT_TRUE(dir.made());
    for (const std::string &name : demo_scenarios()) {
        SCOPED_TRACE(name);
        for (const char *round : {"one", "two"}) {
            std::string out = dir.file(std::string(round) + "/" + name);
            Tcsim run = tcsim({"run", demo(name), "--out", out, "--quiet"}, dir);
            // ASSERT rather than EXPECT: accept needs the finished run folder, so there is no
            // point in going on without it.
            ASSERT_EQ(run.exit_code, 0) << run.output;
            Tcsim accept = tcsim({"accept", out, "--into", dir.file(std::string(round) + "-baseline/" + name)}, dir);
            ASSERT_EQ(accept.exit_code, 0) << accept.output;
        }
        // The maps are not const because two[file] below has to be able to insert. A file the
        // second baseline lacks then reads as an empty text and is compared as such.
        std::map<std::string, std::string> one = files_of(dir.file("one-baseline/" + name)),
                                           two = files_of(dir.file("two-baseline/" + name));
        // The count is the same for every scenario: a baseline has its 12 files whatever the
        // scenario did.
        EXPECT_EQ(one.size(), 12u);
        for (const auto &[file, bytes] : one) {
            EXPECT_EQ(bytes, two[file]) << file;
            // The demo's secrets: the staging accounts' and the dashboard's passwords.
            for (const char *secret : {"Erp#2026", "Wv#2026", "Dash#2026pw"})
                EXPECT_EQ(bytes.find(secret), std::string::npos) << file << " shows " << secret;
        }
        // Here diff is given two run folders, not baselines; elsewhere it gets a baseline and a
        // run folder. Status 0 means no difference.
        Tcsim diff = tcsim({"diff", dir.file("one/" + name), dir.file("two/" + name)}, dir);
        EXPECT_EQ(diff.exit_code, 0) << diff.output;
    }
}

// The demo's worked example: the sign-off scenario held against the
// baseline kept in the tree, and its variant with another date format.
TEST(BaselineOfDemo, TheSignOffVariantListsExactlyTheChangedProperties) {
    ScratchDir dir("baseline-demo");
    ASSERT_TRUE(dir.made());
    // The path is kept in one string because the program's messages repeat it as it was given, and
    // the checks below search for that same spelling.
    std::string baseline = std::string(DEMO_DIR) + "/baselines/04-signoff-form";
    // Run without --quiet, since the line that names the baseline is looked for in the output.
    Tcsim same = tcsim({"run", demo("04-signoff-form"), "--out", dir.file("same"), "--baseline", baseline}, dir);
    EXPECT_EQ(same.exit_code, 0) << same.output;
    EXPECT_NE(same.output.find("baseline " + baseline + ": the same"), std::string::npos) << same.output;

    Tcsim variant = tcsim({"run", std::string(DEMO_DIR) + "/rehearsal/04-signoff-form-date-only.json", "--out",
                           dir.file("variant"), "--baseline", baseline},
                          dir);
    // Status 1 stands for a run that finished but differs from its baseline; 2 is what the refused
    // inputs further down give.
    EXPECT_EQ(variant.exit_code, 1) << variant.output;
    Json::Value told = read_json(dir.file("variant/result.json"))["baseline"];
    std::vector<std::string> properties;
    // rfind with position 0 tests for a prefix. It keeps the sentences about this one form in step
    // 1 and passes over those about the console, the log and the rest.
    for (const Json::Value &s : told["differences"])
        if (s.asString().rfind("step 1 · BQ1001/A-master · ", 0) == 0) properties.push_back(s.asString());
    // The same new format acts differently on the two properties: bq2_pzrq goes from 2026-03-06
    // 16:45:10 to the bare date, while bq2_shrq keeps its time part, which falls from 14:30:00 to
    // 00:00:00. This is an ASSERT because front() below needs a vector that is not empty.
    ASSERT_EQ(properties,
              (std::vector<std::string>{
                  "step 1 · BQ1001/A-master · bq2_pzrq: was 2026-03-06 16:45:10, now 2026-03-06",
                  "step 1 · BQ1001/A-master · bq2_shrq: was 2026-03-04 14:30:00, now 2026-03-04 00:00:00"}));
    // The line end is part of the search, so the sentence must stand whole on its line with
    // nothing after it.
    EXPECT_NE(variant.output.find("    differs: " + properties.front() + "\n"), std::string::npos) << variant.output;
    EXPECT_NE(variant.output.find(": FAILED (outputs in "), std::string::npos);
    std::string report = read_all(dir.file("variant/report.html"));
    EXPECT_EQ(report.find("<h2"), report.find("<h2 id=\"baseline\">Against the baseline</h2>"));
    EXPECT_NE(read_all(dir.file("variant/junit.xml")).find("baseline " + baseline), std::string::npos);
}

// A change a site makes, and what the comparison must say of it.
struct Change {
    // Label for the trace, shown when a check of this row fails.
    const char *what;
    // A demo scenario's name without its extension, or "probe" for the scenario at PROBE_SCENARIO.
    const char *scenario;
    std::function<void(Json::Value &)> prepare;  // for both runs
    std::function<void(Json::Value &)> change;   // for the second
    // Either empty or two entries: index 0 for the base run, index 1 for the changed one.
    std::vector<std::string> lib_dirs;           // the two runs' --lib-dir, for a changed library
    // Matched as a substring, so a row may leave out the parts of the sentence that it does not
    // fix.
    const char *told;                            // a sentence the comparison gives, in part
    // An upper bound: a differing file outside the set fails the test, while a file in the set
    // need not differ.
    std::set<std::string> files;                 // the only baseline files that may differ
};

// Gives a reference into the scenario, so an assignment through it changes the document that
// scenario_copy then writes.
Json::Value &step_arguments(Json::Value &scenario) {
    return scenario["steps"][0]["arguments"];
}

Json::Value &preference(Json::Value &scenario, const std::string &name) {
    // The first preference of that name is taken, and its values are returned by reference so that
    // the caller can overwrite an entry in place.
    for (Json::Value &p : scenario["site"]["preferences"])
        if (p["name"].asString() == name) return p["values"];
    // Throwing keeps a row honest: if the demo no longer had the preference, the change would
    // otherwise have nothing to act on.
    throw std::runtime_error("no preference " + name);
}

// A long Chinese shelf life: 22 characters, 66 bytes in AL32UTF8, for a
// VARCHAR2(64) column.
void long_shelf_life(Json::Value &scenario) {
    // Each of these characters takes three bytes, so the text is past 64 bytes but well under 64
    // characters. It fits the column when length is counted in characters and overflows it when
    // counted in bytes. Only revisions that already have bq2_bzq on their form are given the
    // value.
    for (Json::Value &item : scenario["site"]["items"])
        for (Json::Value &rev : item["revisions"])
            if (rev["master_form"].isMember("properties") && rev["master_form"]["properties"].isMember("bq2_bzq"))
                rev["master_form"]["properties"]["bq2_bzq"] = "保质期十二个月保质期十二个月保质期十二个月保质";
    // The base run counts in characters and inserts its row. The row's change function later sets
    // BYTE on the second copy, which turns "rows: was 1" into "now 0" with ORA-12899.
    scenario["site"]["staging_databases"][0]["length_semantics"] = "CHAR";
    // The first two steps lose their expect members, so that neither run is judged by expectations
    // written for the scenario as it stood before this value was put in.
    scenario["steps"][0].removeMember("expect");
    scenario["steps"][1].removeMember("expect");
}

// Fills a function field that has nothing to do. An empty std::function would throw when
// scenario_copy calls it.
void nothing(Json::Value &) {}

// Each row makes one change and names the files it may reach. The library row edits no scenario at
// all: both its functions are nothing, and its runs differ only in the --lib-dir they get. Its set
// is the narrowest, properties.txt alone, so a difference in any other file fails it.
const Change CHANGES[] = {
    {"a handler argument",
     "04-signoff-form",
     nothing,
     [](Json::Value &s) { step_arguments(s)[2] = "-SignDateFormat=%Y-%m-%d"; },
     {},
     "step 1 · BQ1001/A-master · bq2_pzrq: was 2026-03-06 16:45:10, now 2026-03-06",
     {"steps.txt", "properties.txt", "console.txt", "syslog.txt", "verdicts.txt"}},
    {"a preference value",
     "08-erp-transfer",
     nothing,
     [](Json::Value &s) { preference(s, "Cust_ERP_PLM_Class_Code_Mapping")[0] = "BQ5100@PW-09"; },
     {},
     "was CLASS_CODE PLM = BQ5100 , ERP = PW-01 , now CLASS_CODE PLM = BQ5100 , ERP = PW-09 ",
     {"console.txt", "syslog.txt", "verdicts.txt"}},
    {"a changed library",
     "probe",
     nothing,
     nothing,
     {PROBE_LIB_A, PROBE_LIB_B},
     "step 1 · P1/A · object_desc: was first build, now second build",
     {"properties.txt"}},
    {"a staging column's size",
     "08-erp-transfer",
     long_shelf_life,
     [](Json::Value &s) { s["site"]["staging_databases"][0]["length_semantics"] = "BYTE"; },
     {},
     "statement 21 differs: step 1 · ERPDB: rows: was 1, now 0; error=ORA-12899: value too large for column",
     {"statements.txt", "rows.txt", "console.txt", "syslog.txt", "errors.txt", "verdicts.txt", "properties.txt"}},
    {"a stamped file's placeholder value",
     "05-signoff-dataset",
     nothing,
     [](Json::Value &s) {
         // Pairs read property=placeholder. With 审核 now filled from bq2_pzr, the name in the
         // stamped text goes from 王五 to 赵六, while its date, still from bq2_shrq, stays 2026-03-04.
         s["steps"][1]["arguments"][0] = "-SignName=bq2_pzr=审核;bq2_shrq=审核日期;bq2_pzrq=批准日期";
     },
     {},
     "BQ2001/A-card · 工艺卡.docx · text 0003: was 审核：王五  日期：2026-03-04, now 审核：赵六  日期：2026-03-04",
     {"datasets.txt", "steps.txt", "console.txt", "syslog.txt", "verdicts.txt"}},
    {"a program's argument",
     "10-dn_itk",
     nothing,
     [](Json::Value &s) { preference(s, "PQ3_Dashboard_Login_Info")[0] = "dashboard2"; },
     {},
     "program started 1 differs: step 5: argument 1: was -u=dashboard, now -u=dashboard2",
     {"programs.txt", "console.txt", "syslog.txt"}},
};

std::string scenario_copy(const ScratchDir &dir, const Change &c, bool changed) {
    std::string from = std::string(c.scenario) == "probe" ? PROBE_SCENARIO : demo(c.scenario);
    Json::Value scenario = read_json(from);
    // prepare comes first and applies to both copies; change is laid over it on the second. The
    // order matters in the staging column row, where prepare sets CHAR and change must have the
    // last word with BYTE.
    c.prepare(scenario);
    if (changed) c.change(scenario);
    // The copy goes to the root of the scratch folder, beside the files folder that the test puts
    // there. The two names keep the base copy from being overwritten.
    std::string path = dir.file(std::string(changed ? "changed" : "base") + ".json");
    write_json(path, scenario);
    return path;
}

// For each row the base scenario is run and accepted, then the changed one is run against that
// baseline. The row passes when its sentence is among the differences and no file outside its set
// is named.
TEST(BaselineChanges, EachChangeIsToldAsItsOwnDifferenceAndNothingElse) {
    for (const Change &c : CHANGES) {
        SCOPED_TRACE(c.what);
        ScratchDir dir("baseline-change");
        ASSERT_TRUE(dir.made());
        // The scenarios are run from copies in the scratch folder, so the demo's files are brought
        // along to stand beside them as they do in the demo.
        fs::copy(std::string(DEMO_DIR) + "/files", dir.file("files"), fs::copy_options::recursive);
        // Rows without libraries add no arguments, and the early choice keeps an empty lib_dirs
        // from being indexed.
        auto lib = [&](std::size_t i) {
            return c.lib_dirs.empty() ? std::vector<std::string>{}
                                      : std::vector<std::string>{"--lib-dir", c.lib_dirs[i]};
        };
        std::vector<std::string> base{"run", scenario_copy(dir, c, false), "--out", dir.file("base"), "--quiet"};
        for (const std::string &a : lib(0)) base.push_back(a);
        Tcsim first = tcsim(base, dir);
        // A base run may end with 0 or 1, since a run whose verdict is a failure can be accepted
        // too. No status at all counts as 2 and stops the test.
        ASSERT_LE(first.exit_code.value_or(2), 1) << first.output;
        ASSERT_EQ(tcsim({"accept", dir.file("base"), "--into", dir.file("baseline")}, dir).exit_code, 0);

        std::vector<std::string> changed{"run",        scenario_copy(dir, c, true), "--out",  dir.file("changed"),
                                         "--baseline", dir.file("baseline"),        "--quiet"};
        for (const std::string &a : lib(1)) changed.push_back(a);
        Tcsim second = tcsim(changed, dir);
        EXPECT_EQ(second.exit_code, 1) << second.output;
        Json::Value told = read_json(dir.file("changed/result.json"))["baseline"];
        // Checked before the sentences are searched, so that a result.json that could not be read,
        // whose count is 0, stops the test here with the program's output.
        ASSERT_GT(told["count"].asUInt(), 0u) << second.output;
        // One matching sentence is enough, because a single change is often told in several files,
        // such as the console and the log.
        bool found = false;
        for (const Json::Value &s : told["differences"])
            found = found || s.asString().find(c.told) != std::string::npos;
        EXPECT_TRUE(found) << c.told << "\n" << second.output;
        for (const Json::Value &file : told["files"]) EXPECT_TRUE(c.files.count(file.asString())) << file.asString();
        // The loop above passes when it has nothing to go through, so the list itself must be
        // there and hold something.
        EXPECT_TRUE(told["files"].isArray() && !told["files"].empty());
    }
}

// A fact file of a baseline, spoiled in one way each.
struct Spoiled {
    // Serves as the trace label and also as the end of the baseline folder's name, so it has to
    // differ from row to row.
    const char *what;
    // The file of an accepted baseline whose whole content is replaced.
    const char *file;
    std::string content;
    // Part of the message; for a spoiled line it includes the file and the line number.
    const char *told;
};

TEST(BaselineInput, ABrokenBaselineIsRefusedWithItsPlace) {
    ScratchDir dir("baseline-broken");
    ASSERT_TRUE(dir.made());
    ASSERT_EQ(tcsim({"run", demo("04-signoff-form"), "--out", dir.file("run"), "--quiet"}, dir).exit_code, 0);
    const Spoiled cases[] = {
        {"no mark", "baseline.txt", "a folder of notes\n", "not a baseline"},
        {"a line without its line feed", "console.txt", "step 1\tx", "console.txt:1: the last line has no line feed"},
        {"a control character", "console.txt", "step 1\tx\x01y\n", "console.txt:1: a control character"},
        {"a broken escape", "steps.txt", "step 1\t\\q\n", "steps.txt:1: a control character or a broken escape"},
        {"a line over 1 MiB", "console.txt", "step 1\t" + std::string((1u << 20) + 1, 'x') + "\n",
         "console.txt:1: a line longer than 1 MiB"},
        {"a sorted file out of order", "properties.txt", "b\tx\na\ty\n", "properties.txt:2: not sorted"},
    };
    for (const Spoiled &c : cases) {
        SCOPED_TRACE(c.what);
        std::string baseline = dir.file(std::string("baseline-") + c.what);
        // A new baseline is accepted for every case, so the spoiled file is the one thing wrong
        // with it.
        ASSERT_EQ(tcsim({"accept", dir.file("run"), "--into", baseline}, dir).exit_code, 0);
        // Opening the stream truncates the file, and the temporary closes it before diff is
        // started.
        std::ofstream(baseline + "/" + c.file, std::ios::binary) << c.content;
        Tcsim diff = tcsim({"diff", baseline, dir.file("run")}, dir);
        // Status 2 sets a baseline that cannot be used apart from one that merely differs, which
        // would give 1.
        EXPECT_EQ(diff.exit_code, 2) << diff.output;
        EXPECT_NE(diff.output.find(c.told), std::string::npos) << diff.output;
    }
    // A link in place of a fact file is not read through.
    std::string linked = dir.file("baseline-linked");
    ASSERT_EQ(tcsim({"accept", dir.file("run"), "--into", linked}, dir).exit_code, 0);
    // The fact file has to go first: create_symlink throws when the path already exists.
    fs::remove(linked + "/console.txt");
    fs::create_symlink("/etc/passwd", linked + "/console.txt");
    Tcsim diff = tcsim({"diff", linked, dir.file("run")}, dir);
    EXPECT_EQ(diff.exit_code, 2);
    EXPECT_NE(diff.output.find("not a plain file"), std::string::npos) << diff.output;
}

TEST(BaselineInput, AnAcceptThatFailsLeavesTheOldBaselineWhole) {
    ScratchDir dir("baseline-accept");
    ASSERT_TRUE(dir.made());
    ASSERT_EQ(tcsim({"run", demo("04-signoff-form"), "--out", dir.file("run"), "--quiet"}, dir).exit_code, 0);
    ASSERT_EQ(tcsim({"accept", dir.file("run"), "--into", dir.file("baseline")}, dir).exit_code, 0);
    // A snapshot of names and bytes, so the comparison after the failed accept also catches a file
    // added or removed.
    std::map<std::string, std::string> before = files_of(dir.file("baseline"));

    // A run folder whose result.json is cut short.
    fs::copy(dir.file("run"), dir.file("broken"), fs::copy_options::recursive);
    // The text is read into a string first, because opening the same file for writing empties it.
    std::string result = read_all(dir.file("broken/result.json"));
    std::ofstream(dir.file("broken/result.json"), std::ios::binary) << result.substr(0, result.size() / 2);
    // The target is the baseline that already exists, so a failure halfway through would show in
    // its files.
    Tcsim accept = tcsim({"accept", dir.file("broken"), "--into", dir.file("baseline")}, dir);
    EXPECT_EQ(accept.exit_code, 2);
    EXPECT_NE(accept.output.find("result.json"), std::string::npos) << accept.output;
    EXPECT_EQ(files_of(dir.file("baseline")), before);

    // A folder of the person's own is not a baseline to replace.
    fs::create_directories(dir.file("notes"));
    std::ofstream(dir.file("notes/plan.txt")) << "keep me\n";
    EXPECT_EQ(tcsim({"accept", dir.file("run"), "--into", dir.file("notes")}, dir).exit_code, 2);
    EXPECT_EQ(read_all(dir.file("notes/plan.txt")), "keep me\n");

    // A run folder whose state.json names a copy outside it: the copy is
    // not read.
    fs::copy(dir.file("run"), dir.file("outside"), fs::copy_options::recursive);
    // The state is edited in a copy of the run folder, since the untouched run folder is still
    // needed by the commands below.
    Json::Value state = read_json(dir.file("outside/state.json"));
    Json::Value file;
    file["original_name"] = "x.pdf";
    // The path climbs out of the run folder through its .. parts.
    file["path"] = "../../../../etc/passwd";
    file["volume_file"] = "volume/x_00000009.pdf";
    state["datasets"][0]["id"] = "X/A-drawing";
    state["datasets"][0]["files"].append(file);
    write_json(dir.file("outside/state.json"), state);
    // The accept still succeeds: the file is recorded with a note in place of its content.
    ASSERT_EQ(tcsim({"accept", dir.file("outside"), "--into", dir.file("outside-baseline")}, dir).exit_code, 0);
    // The whole file is compared, so nothing else about the copy, such as its bytes, can have been
    // written beside the note.
    EXPECT_EQ(read_all(dir.file("outside-baseline/datasets.txt")),
              "X/A-drawing · x.pdf\tnot read: its copy's path leaves the run folder\n");
    // Both folders are taken away again so that the count below covers just the four that remain.
    fs::remove_all(dir.file("outside"));
    fs::remove_all(dir.file("outside-baseline"));

    // Nothing is left beside the baseline.
    std::size_t entries = 0;
    // The comparison adds 1 for every entry but the log. A temporary folder left over from an
    // accept, finished or failed, would raise the count above 4.
    for (const fs::directory_entry &e : fs::directory_iterator(dir.path()))
        entries += e.path().filename() != "tcsim.log";
    EXPECT_EQ(entries, 4u);  // run, baseline, broken, notes

    // The command lines refused, with status 2.
    for (std::vector<std::string> line : std::vector<std::vector<std::string>>{
             {"accept", dir.file("run")},
             {"accept", "--into", dir.file("b")},
             {"accept", dir.file("run"), "--into", dir.file("run/baseline")},
             {"diff", dir.file("run")},
             {"run", demo("04-signoff-form"), "--out", dir.file("r"), "--baseline", dir.file("notes")},
             {"run", demo("04-signoff-form"), "--out", dir.path(), "--baseline", dir.file("baseline")}}) {
        // The lines lack a target, a source or a second folder to compare, put the baseline inside
        // the run folder, hold a run against notes, which is no baseline, or send the output to
        // the scratch folder that contains the baseline itself.
        Tcsim refused = tcsim(line, dir);
        EXPECT_EQ(refused.exit_code, 2) << refused.output;
    }
}

}  // namespace
