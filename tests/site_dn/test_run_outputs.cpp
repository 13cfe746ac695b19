// A run of the dn_itk demo as a site administrator makes it: the dashboard
// password is in no file the run writes, the stand-in's note included, and
// the start shows in the run's result with the password masked.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "commands.hpp"
#include "scratch_dir.hpp"

namespace {

namespace fs = std::filesystem;

const char PASSWORD[] = "Dash#2026pw";  // the demo's dashboard password

bool has_dashboard_note(const std::string &temp) {
    std::error_code none;
    for (const auto &entry : fs::directory_iterator(temp, none))
        if (testsupport::read_all(entry.path().string()).find("password length") != std::string::npos) return true;
    return false;
}

TEST(DnRun, TheDashboardPasswordIsInNoOutputOfTheRun) {
    testsupport::ScratchDir scratch("dn-run");
    ASSERT_TRUE(scratch.made());
    std::string out = scratch.file("out");
    ASSERT_EQ(testsupport::run_program({TCSIM_PATH, "run", DN_DEMO, "--out", out, "--trace", "--quiet"},
                                       scratch.file("terminal.txt")),
              0)
        << testsupport::read_all(scratch.file("terminal.txt"));
    for (int tries = 0; tries < 500 && !has_dashboard_note(out + "/temp"); ++tries)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_TRUE(has_dashboard_note(out + "/temp"));

    std::size_t files = 0;
    for (const auto &entry : fs::recursive_directory_iterator(scratch.path())) {
        if (!entry.is_regular_file()) continue;
        ++files;
        EXPECT_EQ(testsupport::read_all(entry.path().string()).find(PASSWORD), std::string::npos) << entry.path();
    }
    EXPECT_GE(files, 8u);  // console, system log, result, states, report, trace, the note

    // The record heard the start, which on Windows the deliverable's own
    // copy of the process layer tells through the host's export.
    std::string result = testsupport::read_all(out + "/result.json");
    for (const char *shown : {"\"-u=dashboard\"", "\"-p=********\"", "PQ_ProjectDashboard.exe\""})
        EXPECT_NE(result.find(shown), std::string::npos) << shown;
}

}  // namespace
