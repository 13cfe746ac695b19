// tcsim warns before a run writes into a git work tree or into the build
// tree it runs from, where the outputs do not belong; a folder the tree's
// .gitignore leaves out, as the project's own out/ is, gets no warning.
#include <algorithm>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "commands.hpp"
#include "output_dir.hpp"
#include "scratch_dir.hpp"

namespace fs = std::filesystem;

namespace {

struct Place {
    const char *what;
    const char *git;        // "folder", "file" (a linked work tree) or "" for no work tree
    const char *gitignore;  // the top's .gitignore, or nullptr for none
    bool build_tree;        // the build folder holds CMakeCache.txt
    const char *out;        // below the scratch folder ("tree/" is the work tree, "build/" the build folder)
    const char *warning;    // a text the warning holds, or "" for no warning
};

const Place places[] = {
    {"in a work tree", "folder", nullptr, false, "tree/runs/one", "lies inside the git work tree "},
    {"in a linked work tree", "file", nullptr, false, "tree/one", "lies inside the git work tree "},
    {"at the top of a work tree", "folder", nullptr, false, "tree", "lies inside the git work tree "},
    {"in a folder the tree ignores", "folder", "# outputs\n/build/\nout/\r\n", false, "tree/out/demo", ""},
    {"in a folder beside the ignored one", "folder", "/out/\n", false, "tree/outputs",
     "lies inside the git work tree "},
    {"only a pattern ignores it", "folder", "*.sqlite\nou*/\n", false, "tree/out", "lies inside the git work tree "},
    {"in the build tree", "", nullptr, true, "build/out", "lies inside the build tree "},
    {"beside a build folder that is no build tree", "", nullptr, false, "build/out", ""},
    {"outside both", "", nullptr, true, "elsewhere/out", ""},
};

void PrintTo(const Place &p, std::ostream *out) {
    *out << p.what;
}

class OutputDirWarning : public testing::TestWithParam<Place> {};

TEST_P(OutputDirWarning, NamesTheTreeTheOutputsWouldLandIn) {
    const Place &p = GetParam();
    testsupport::ScratchDir dir("out-warning");
    ASSERT_TRUE(dir.made());
    fs::create_directories(dir.file("tree"));
    fs::create_directories(dir.file("build/bin"));
    if (std::string(p.git) == "folder") fs::create_directories(dir.file("tree/.git"));
    if (std::string(p.git) == "file") std::ofstream(dir.file("tree/.git")) << "gitdir: ../main/.git/worktrees/tree\n";
    if (p.gitignore) std::ofstream(dir.file("tree/.gitignore"), std::ios::binary) << p.gitignore;
    if (p.build_tree) std::ofstream(dir.file("build/CMakeCache.txt")) << "# cache\n";

    std::string warning = tcsim::output_dir_warning(dir.file(p.out), dir.file("build/bin/.."));
    if (std::string(p.warning).empty())
        EXPECT_EQ(warning, "");
    else
        EXPECT_NE(warning.find(p.warning), std::string::npos) << warning;
    if (!warning.empty()) {
        EXPECT_EQ(warning.find(dir.file(p.out)), 0u) << warning;
    }
}

std::string case_name(const testing::TestParamInfo<Place> &info) {
    std::string name;
    for (const char *c = info.param.what; *c; ++c) name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Places, OutputDirWarning, testing::ValuesIn(places), case_name);

// The warning reaches standard error, and the run goes on.
TEST(OutputDirWarning, IsShownAndTheRunGoesOn) {
    testsupport::ScratchDir dir("out-warning-run");
    ASSERT_TRUE(dir.made());
    fs::create_directories(dir.file("tree/.git"));
    std::ofstream(dir.file("tree/scenario.json")) << "{ \"steps\": [] }";
    std::optional<int> status = testsupport::run_program(
        {TCSIM_PATH, "run", dir.file("tree/scenario.json"), "--out", dir.file("tree/out"), "--quiet"},
        dir.file("terminal.txt"), dir.file("errors.txt"));
    EXPECT_EQ(status, 0);
    // The tree is named in the system's own form (backslashes on Windows),
    // the folder as it was given; Windows ends the line with CR LF.
    std::string errors = testsupport::read_all(dir.file("errors.txt"));
    errors.erase(std::remove(errors.begin(), errors.end(), '\r'), errors.end());
    const std::string tree = fs::path(dir.file("tree")).make_preferred().string();
    EXPECT_EQ(errors,
              "tcsim: warning: " + dir.file("tree/out") + " lies inside the git work tree " + tree +
                  ", where the run's outputs would show among its changes: choose a folder outside it, or ignore the "
                  "folder in the tree's .gitignore\n");
    EXPECT_TRUE(fs::exists(dir.file("tree/out/result.json")));
}

}  // namespace
