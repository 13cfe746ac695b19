// A sweep of distinct call sites still finds each planted fault of the probe
// library and has as many cases for a large transfer as for a small one; a
// sweep run as shards and merged has the table of the sweep run whole; and
// --merge refuses parts that are not the shards of one sweep.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "commands.hpp"
#include "scratch_dir.hpp"
#include "sweep_table.hpp"

namespace {

using testsupport::read_all;
using testsupport::run_program;

using sweeptest::verdicts_by_call;

// The flags in `more` go after the fixed arguments, so one helper serves the whole sweep, the
// distinct one and each shard, each with its own `out`.
std::vector<std::string> probe_sweep(const std::string &out, std::vector<std::string> more = {}) {
    std::vector<std::string> command = {TCSIM_PATH, "sweep", PROBE_SCENARIO, "--out", out, "--lib-dir", PROBE_LIB_DIR};
    command.insert(command.end(), more.begin(), more.end());
    return command;
}

TEST(DistinctSweep, FindsEachPlantedFaultAtItsCallSite) {
    testsupport::ScratchDir dir("sweep-distinct");
    // Status 1 means that some case was not clean. The transfer sweep below, which holds no
    // planted fault, expects 0, and a refused merge expects 2.
    EXPECT_EQ(run_program(probe_sweep(dir.file("out"), {"--distinct"}), dir.file("terminal.txt")), 1)
        << read_all(dir.file("terminal.txt"));
    std::string table = read_all(dir.file("out/sweep.txt"));
    std::map<std::string, std::string> verdicts = verdicts_by_call(table);
    // Every call of the probe is made once, at a place of its own.
    const std::map<std::string, std::string> &planted = sweeptest::PLANTED_FAULTS;
    // The loop below passes over an empty map without a check, so the count is asserted first. It
    // has to exceed the planted faults, so that clean cases are compared too.
    ASSERT_GT(verdicts.size(), planted.size()) << table;
    for (const auto &[call, verdict] : verdicts) {
        // A planted verdict is only the start of the row's text, so just that many characters are
        // compared: 6 for "broken", 7 for "crashed".
        auto found = planted.find(call);
        if (found == planted.end())
            EXPECT_EQ(verdict, "clean") << call << "\n" << table;
        else
            EXPECT_EQ(verdict.substr(0, found->second.size()), found->second) << call << "\n" << table;
    }
    // With one call at each site, the number of sites and the number of calls are both the size of
    // the map: 19 rows would read "19 sites that made 19 calls".
    EXPECT_NE(table.find("distinct call sites: " + std::to_string(verdicts.size()) + " sites that made " +
                         std::to_string(verdicts.size()) + " calls"),
              std::string::npos)
        << table;
    // The row, and under it the place in the probe that made the call.
    std::size_t row = table.find("    9  AOM_set_value_string                          1  broken\n");
    // The test has to stop here when the row is absent: a search from npos gives npos again, and
    // npos + 1 wraps to 0, which would take the table's first line for the site line.
    ASSERT_NE(row, std::string::npos) << table;
    std::size_t site = table.find('\n', row) + 1;
    std::string site_line = table.substr(site, table.find('\n', site) - site);
    // rfind with position 0 can match only at the start, so this asks whether the line begins with
    // the text.
    EXPECT_EQ(site_line.rfind("       stands for ", 0), 0u) << site_line;
    EXPECT_NE(site_line.find("sweep_probe."), std::string::npos) << site_line;
    // Only the presence of an offset is checked, since its value changes whenever the probe
    // library is built differently.
    EXPECT_NE(site_line.find("+0x"), std::string::npos) << site_line;
    EXPECT_NE(table.find(": its only call\n"), std::string::npos) << table;
    EXPECT_NE(read_all(dir.file("out/sweep.html")).find("<th>call site</th>"), std::string::npos);
}

// A part transfer of `targets` parts: the workflow's targets C1, C2, ...
std::string transfer_scenario(int targets) {
    std::string items, names;
    // Each separator goes before an entry and is left out for the first, so the JSON lists have no
    // trailing comma. Two targets give the names "C1/A", "C2/A", where A is the revision that each
    // item is given here.
    for (int i = 1; i <= targets; ++i) {
        std::string id = "C" + std::to_string(i);
        items += std::string(i > 1 ? ",\n" : "") + "      { \"item_id\": \"" + id +
                 "\", \"type\": \"BQ2_auxiliary\", \"name\": \"box\", \"unit\": \"pc\", "
                 "\"revisions\": [ { \"rev\": \"A\", \"type\": \"BQ2_auxiliaryRevision\" } ] }";
        names += std::string(i > 1 ? ", " : "") + "\"" + id + "/A\"";
    }
    // Only the title, the items and the workflow's targets depend on the count; the handler and
    // its one step stay the same. The preference's three values repeat the user, password and name
    // of the staging database further down, so change them together.
    return "{\n  \"title\": \"a part transfer of " + std::to_string(targets) +
           " targets\",\n  \"site\": {\n"
           "    \"types\": [ { \"name\": \"BQ2_auxiliary\", \"parent\": \"Item\" },\n"
           "               { \"name\": \"BQ2_auxiliaryRevision\", \"parent\": \"ItemRevision\" } ],\n"
           "    \"groups\": [\"eng\"], \"users\": [ { \"user_id\": \"zhangsan\", \"groups\": [\"eng\"] } ],\n"
           "    \"login\": { \"user\": \"zhangsan\", \"group\": \"eng\" },\n"
           "    \"preferences\": [ { \"name\": \"BQ2_ERP_DB_Login_Info\", \"values\": [\"erp\", \"erp-secret\", "
           "\"ERPDB\"] } ],\n"
           "    \"units\": [\"pc\"],\n    \"items\": [\n" +
           items +
           "\n    ],\n"
           "    \"workflows\": [ { \"name\": \"release\", \"targets\": [" +
           names +
           "] } ],\n"
           "    \"staging_databases\": [ { \"name\": \"ERPDB\", \"accounts\": [ { \"user\": \"erp\", \"password\": "
           "\"erp-secret\" } ] } ]\n"
           "  },\n  \"load\": [\"bqxe_itk\"],\n"
           "  \"steps\": [ { \"run_handler\": \"bq-erp-send-items\", \"task\": \"release\", \"expect\": { \"status\": "
           "0 } } ]\n}\n";
}

// "cases run: N", and the calls the sites made, off a table.
std::size_t number_after(const std::string &table, const std::string &label) {
    // The first occurrence of the label counts, and stoul stops at the first character that is no
    // digit: "cases run: 19, ..." gives 19. An absent label gives 0, but a label with no number
    // after it makes stoul throw.
    std::size_t at = table.find(label);
    return at == std::string::npos ? 0 : std::stoul(table.substr(at + label.size()));
}

// The cases follow the code, not the data: four times the targets make
// more calls at the same sites.
TEST(DistinctSweep, ATransferOfMoreTargetsHasTheSameCases) {
    testsupport::ScratchDir dir("sweep-distinct-transfer");
    std::map<int, std::string> tables;
    for (int targets : {3, 12}) {
        std::string scenario = dir.file("transfer-" + std::to_string(targets) + ".json");
        // The temporary stream is closed at the end of this statement, so the scenario is complete
        // on disk before the sweep opens it.
        std::ofstream(scenario) << transfer_scenario(targets);
        std::string out = dir.file("out-" + std::to_string(targets));
        EXPECT_EQ(run_program({TCSIM_PATH, "sweep", scenario, "--out", out, "--distinct"}, dir.file("terminal.txt")), 0)
            << read_all(dir.file("terminal.txt"));
        tables[targets] = read_all(out + "/sweep.txt");
    }
    std::size_t cases = number_after(tables[3], "cases run: ");
    // An absent label reads as 0 in both tables and would make the next comparison hold, so the
    // small transfer must first show a real number of cases.
    EXPECT_GT(cases, 10u) << tables[3];
    EXPECT_EQ(number_after(tables[12], "cases run: "), cases) << tables[12];
    EXPECT_GT(number_after(tables[12], "sites that made "), number_after(tables[3], "sites that made ")) << tables[12];
    // A site reached once for each of the 12 targets makes 12 calls, and the table must have a
    // case for the first of them and one for the last.
    EXPECT_NE(tables[12].find(": the first of its 12 calls\n"), std::string::npos) << tables[12];
    EXPECT_NE(tables[12].find(": the last of its 12 calls\n"), std::string::npos) << tables[12];
}

// Each pass searches from the start and ends when no occurrence is left. `dir` must therefore be
// neither empty nor part of "OUT", or the loop would not end.
std::string with_dir_masked(std::string text, const std::string &dir) {
    for (std::size_t at; (at = text.find(dir)) != std::string::npos;) text.replace(at, dir.size(), "OUT");
    return text;
}

// Four shards, each run from the test as a machine of a job runner would
// run it, merged: the table, the page and the CI results are those of one
// sweep of all the cases.
TEST(ShardedSweep, TheMergedShardsAreTheWholeSweep) {
    for (const char *mode : {"", "--distinct"}) {
        SCOPED_TRACE(mode);
        testsupport::ScratchDir dir("sweep-shards");
        std::vector<std::string> more;
        // The empty mode is the sweep of every call; it adds nothing, because an empty string
        // would reach the program as an argument.
        if (*mode) more.push_back(mode);
        run_program(probe_sweep(dir.file("whole"), more), dir.file("terminal.txt"));
        std::vector<std::string> merge = {TCSIM_PATH, "sweep", "--merge"};
        for (int k = 1; k <= 4; ++k) {
            std::string shard = dir.file("shard-" + std::to_string(k));
            // A fresh copy for each shard keeps the --shard of one round out of the next.
            std::vector<std::string> sharded = more;
            sharded.insert(sharded.end(), {"--shard", std::to_string(k) + "/4"});
            EXPECT_EQ(run_program(probe_sweep(shard, sharded), dir.file("terminal.txt")), 1)
                << "each shard holds a planted fault\n"
                << read_all(dir.file("terminal.txt"));
            EXPECT_NE(read_all(shard + "/sweep.txt").find("shard " + std::to_string(k) + " of 4: the "),
                      std::string::npos);
            merge.push_back(shard);
        }
        merge.insert(merge.end(), {"--out", dir.file("merged")});
        EXPECT_EQ(run_program(merge, dir.file("terminal.txt")), 1) << read_all(dir.file("terminal.txt"));
        for (const char *file : {"sweep.txt", "junit.xml"}) {
            // The two sweeps write to different folders and their tables name them, as in the
            // replay lines, so each folder is masked before the texts are compared.
            std::string whole = with_dir_masked(read_all(dir.file("whole/") + file), dir.file("whole"));
            EXPECT_FALSE(whole.empty()) << file;
            EXPECT_EQ(with_dir_masked(read_all(dir.file("merged/") + file), dir.file("merged")), whole) << file;
        }
        // The page alone links the last case's outputs, which only a sweep
        // run whole keeps.
        std::string page = read_all(dir.file("merged/sweep.html"));
        // Cases keep their number in the whole sweep, so the merged page has a row 19 although the
        // cases were spread over four shards.
        EXPECT_NE(page.find("<tr id=\"case-19\">"), std::string::npos) << page;
        EXPECT_NE(read_all(dir.file("merged/stderr.txt")).find("--- shard 4 of 4 ("), std::string::npos);
    }
}

TEST(ShardedSweep, MergeRefusesPartsThatAreNotTheShardsOfOneSweep) {
    testsupport::ScratchDir dir("sweep-merge-refused");
    for (const char *shard : {"1/2", "2/2"}) {
        // The digit before the slash names the folder: "1/2" goes to s1 and "2/2" to s2.
        std::string name = std::string("s") + shard[0];
        run_program(probe_sweep(dir.file(name), {"--shard", shard}), dir.file("terminal.txt"));
    }
    // This is again shard 2 of 2, so beside s1 it differs only in being a distinct sweep.
    run_program(probe_sweep(dir.file("d2"), {"--shard", "2/2", "--distinct"}), dir.file("terminal.txt"));
    run_program(probe_sweep(dir.file("three"), {"--shard", "1/3"}), dir.file("terminal.txt"));
    const std::string part = read_all(dir.file("s2/sweep-part.txt"));
    // Writes a copy of s2's part with the first `from` replaced, so that each folder has one thing
    // wrong. If `from` is not found the copy stays valid, and its row below fails because the
    // merge is not refused.
    auto bad_part = [&](const std::string &name, const std::string &from, const std::string &to) {
        std::string text = part;
        std::size_t at = text.find(from);
        if (at != std::string::npos) text.replace(at, from.size(), to);
        std::filesystem::create_directories(dir.file(name));
        std::ofstream(dir.file(name + "/sweep-part.txt"), std::ios::binary) << text;
    };
    bad_part("other-scenario", "scenario\t", "scenario\tother/");
    bad_part("truncated", "end\t", "");
    // Twenty nines are about 1.0e20, above the largest 64-bit number, about 1.8e19.
    bad_part("bad-number", "\t2\t2\n", "\t2\t99999999999999999999\n");
    bad_part("bad-escape", "\nend\t", "\nfinding\tx\\q\nend\t");
    // Case 3 belongs to shard 1 of 2, so shard 2 may not list it.
    bad_part("wrong-shard", "case\t2\t", "case\t3\t");
    // A 1 is put before the count on the end line: 9 would become 19, which no longer fits the
    // lines above it.
    bad_part("miscounted", "\nend\t", "\nend\t1");
    std::filesystem::create_directories(dir.file("empty"));
    // Creates the file with nothing in it, which is a different refusal from that of "nowhere", a
    // folder the test never makes.
    std::ofstream(dir.file("empty/sweep-part.txt"));
    struct Row {
        std::vector<std::string> parts;
        const char *message;
        // Only the last row sets this: it merges two good parts into the folder of one of them.
        const char *out = "merged";
    };
    const Row rows[] = {
        {{"s1"}, "shard 2 of 2 is missing"},
        {{"s1", "s1"}, "are both shard 1 of 2"},
        {{"s1", "d2"}, "are parts of a sweep of distinct call sites and a sweep of every call"},
        {{"s1", "three"}, "are parts of different numbers of shards (2, 3)"},
        {{"s1", "other-scenario"}, "are parts of sweeps of different scenarios"},
        {{"s1", "truncated"}, "sweep-part.txt:"},
        {{"s1", "bad-number"}, "is no number up to"},
        {{"s1", "bad-escape"}, "a backslash that escapes nothing"},
        {{"s1", "wrong-shard"}, "is not one of shard 2 of 2"},
        {{"s1", "miscounted"}, "the end counts"},
        {{"s1", "empty"}, "expected a line \"tcsim sweep part 1\""},
        {{"s1", "nowhere"}, "no such file"},
        {{"s1", "s2"}, "is the folder of a shard", "s1"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.message);
        std::vector<std::string> merge = {TCSIM_PATH, "sweep", "--merge"};
        for (const std::string &p : row.parts) merge.push_back(dir.file(p));
        merge.insert(merge.end(), {"--out", dir.file(row.out)});
        // A merge that goes through returns 1 here, as the shards hold planted faults, so 2 tells
        // a refusal from a finished merge.
        EXPECT_EQ(run_program(merge, dir.file("terminal.txt")), 2);
        std::string terminal = read_all(dir.file("terminal.txt"));
        // One line says what is wrong (a refused command line adds where to read more).
        std::string first_line = terminal.substr(0, terminal.find('\n'));
        EXPECT_EQ(first_line.rfind("tcsim: ", 0), 0u) << terminal;
        EXPECT_NE(first_line.find(row.message), std::string::npos) << terminal;
        // The search starts at 1 to pass over the prefix that opens the output; a second one would
        // mean a second message.
        EXPECT_EQ(terminal.find("tcsim: ", 1), std::string::npos) << terminal;
        EXPECT_FALSE(std::ifstream(dir.file("merged/sweep.txt")).good());
    }
    // The last row named s1 as the output folder, so this shows that the refusal came before its
    // part was overwritten or removed.
    EXPECT_TRUE(std::ifstream(dir.file("s1/sweep-part.txt")).good()) << "a shard's folder keeps its part";
}

}  // namespace
