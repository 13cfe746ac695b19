// The output folder's own files: what tcsim finds under their names is never
// followed, read without bound or written through, and a folder another run
// holds is left alone. Linux only: the cases plant links and pipes and hold
// the folder's lock as a second run would.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "commands.hpp"
#include "scratch_dir.hpp"

namespace fs = std::filesystem;

namespace {

using testsupport::read_all;

void write(const fs::path &path, const std::string &content) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << content;
}

struct TcsimRun {
    std::optional<int> exit_code;
    std::string output;
};

TcsimRun run_into(const testsupport::ScratchDir &dir, const std::string &out) {
    std::string log = dir.file("tcsim.log");
    std::optional<int> status =
        testsupport::run_program({TCSIM_PATH, "run", dir.file("scenario.json"), "--out", out}, log);
    return {status, read_all(log)};
}

int count_lines(const std::string &text) {
    int lines = 0;
    for (char c : text) lines += c == '\n';
    return lines;
}

// Each case plants one name in the folder of a run that succeeded; the next
// run refuses with one line naming it, and neither the user's file nor the
// earlier run's outputs change.
TEST(OutputFolder, APlantedNameIsRefusedAndNothingIsTouched) {
    struct Case {
        const char *what, *name;
        void (*plant)(const std::string &path, const std::string &theirs);
    } cases[] = {
        {"the list of names, a link to the user's file", ".tcsim-written",
         [](const std::string &p, const std::string &theirs) { fs::create_symlink(theirs, p); }},
        {"the list of names, a pipe", ".tcsim-written",
         [](const std::string &p, const std::string &) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }},
        {"the list of names, a link to an endless device", ".tcsim-written",
         [](const std::string &p, const std::string &) { fs::create_symlink("/dev/zero", p); }},
        {"the list of names, larger than tcsim writes it", ".tcsim-written",
         [](const std::string &p, const std::string &) { write(p, std::string(2 << 20, 'x')); }},
        {"the lock, a link to the user's file", ".tcsim-lock",
         [](const std::string &p, const std::string &theirs) { fs::create_symlink(theirs, p); }},
        {"a listed output, a link to the user's file", "result.json",
         [](const std::string &p, const std::string &theirs) { fs::create_symlink(theirs, p); }},
        {"a listed output, a pipe", "report.html",
         [](const std::string &p, const std::string &) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }},
    };
    for (const Case &c : cases) {
        testsupport::ScratchDir dir("planted");
        write(dir.file("scenario.json"), R"({ "title": "nothing to run" })");
        const std::string out = dir.file("out"), theirs = dir.file("mine.txt");
        write(theirs, "the user's own file");
        ASSERT_EQ(run_into(dir, out).exit_code, 0) << c.what;
        const std::string earlier_result = read_all(out + "/state.json");
        const std::string planted = out + "/" + c.name;
        fs::remove(planted);
        c.plant(planted, theirs);

        TcsimRun refused = run_into(dir, out);
        EXPECT_EQ(refused.exit_code, 2) << c.what << "\n" << refused.output;
        EXPECT_EQ(count_lines(refused.output), 1) << c.what << "\n" << refused.output;
        EXPECT_NE(refused.output.find(planted), std::string::npos) << c.what << "\n" << refused.output;
        EXPECT_EQ(read_all(theirs), "the user's own file") << c.what;
        EXPECT_EQ(read_all(out + "/state.json"), earlier_result) << c.what << ": the earlier run's outputs stay";
        EXPECT_TRUE(fs::is_directory(out + "/temp")) << c.what;
    }
}

// A run holding the folder keeps it: a second run on it is refused before
// it removes or writes anything, and runs again once the first has ended.
TEST(OutputFolder, ASecondRunOnAFolderInUseIsRefused) {
    testsupport::ScratchDir dir("locked");
    write(dir.file("scenario.json"), R"({ "title": "nothing to run" })");
    const std::string out = dir.file("out");
    ASSERT_EQ(run_into(dir, out).exit_code, 0);
    write(out + "/temp/left-by-the-run.txt", "the first run's");
    const std::string listed = read_all(out + "/.tcsim-written");

    int held = ::open((out + "/.tcsim-lock").c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
    TcsimRun refused = run_into(dir, out);
    EXPECT_EQ(refused.exit_code, 2) << refused.output;
    EXPECT_NE(refused.output.find(out + " is in use by another tcsim run"), std::string::npos) << refused.output;
    EXPECT_EQ(read_all(out + "/temp/left-by-the-run.txt"), "the first run's");
    EXPECT_EQ(read_all(out + "/.tcsim-written"), listed);
    ::close(held);

    TcsimRun again = run_into(dir, out);
    EXPECT_EQ(again.exit_code, 0) << again.output;
    EXPECT_FALSE(fs::exists(out + "/temp/left-by-the-run.txt"));
}

// Started together on one folder, the runs never mix: each either ran whole
// or was refused before touching anything, and the folder ends as one run
// left it.
TEST(OutputFolder, RunsStartedTogetherOnOneFolderDoNotMix) {
    testsupport::ScratchDir dir("together");
    write(dir.file("scenario.json"), R"({ "title": "nothing to run" })");
    const std::string out = dir.file("out");
    std::vector<pid_t> runs;
    for (int i = 0; i < 4; ++i) {
        pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            std::string log = dir.file("run-" + std::to_string(i) + ".log");
            std::optional<int> status =
                testsupport::run_program({TCSIM_PATH, "run", dir.file("scenario.json"), "--out", out}, log);
            ::_exit(status ? *status : 99);
        }
        runs.push_back(pid);
    }
    int ran = 0;
    for (std::size_t i = 0; i < runs.size(); ++i) {
        int status = 0;
        ASSERT_EQ(::waitpid(runs[i], &status, 0), runs[i]);
        ASSERT_TRUE(WIFEXITED(status));
        std::string log = read_all(dir.file("run-" + std::to_string(i) + ".log"));
        if (WEXITSTATUS(status) == 0)
            ++ran;
        else
            EXPECT_NE(log.find("is in use by another tcsim run"), std::string::npos) << log;
    }
    EXPECT_GE(ran, 1);
    EXPECT_TRUE(fs::exists(out + "/result.json"));
    EXPECT_TRUE(fs::exists(out + "/report.html"));
}

}  // namespace
