// What the programs of a sweep's runs write on standard error goes to
// DIR/stderr.txt, the scenario's own run's included, each run's cut at a
// limit that a line notes; the sweep holds no run's errors whole.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "commands.hpp"
#include "scratch_dir.hpp"

namespace {

using testsupport::read_all;

const std::size_t KEPT = 1 << 20;           // of each run's errors
const std::size_t PER_START = KEPT + 1000;  // what the stand-in writes each time it starts
const char MARK[] = "stand-in start\n";

// The Word program, writing PER_START bytes on standard error, a line first.
void write_noisy_program(const std::string &folder) {
    std::string file = folder + "/SubstMacros-MSWord.wsf";
    std::ofstream out(file, std::ios::trunc);
    out << "#!/bin/sh\n{ printf '" << std::string(MARK, sizeof MARK - 2) << "\\n'; head -c "
        << PER_START - (sizeof MARK - 1) << " /dev/zero | tr '\\0' x; } >&2\n";
    out.close();
    ::chmod(file.c_str(), 0755);
}

struct Section {
    std::string heading, body;
};

// stderr.txt by its "--- " lines.
std::vector<Section> sections(const std::string &text) {
    std::vector<Section> found;
    for (std::size_t at = 0; at < text.size();) {
        std::size_t line_end = text.find('\n', at);
        std::size_t next = text.find("\n--- ", line_end);
        next = next == std::string::npos ? text.size() : next + 1;
        found.push_back({text.substr(at, line_end - at), text.substr(line_end + 1, next - line_end - 1)});
        at = next;
    }
    return found;
}

TEST(SweepErrors, EachRunsErrorsGoToTheFileCutAtALimitTheFileNotes) {
    testsupport::ScratchDir dir("sweep-errors");
    ASSERT_TRUE(dir.made());
    std::string programs = dir.file("programs"), out = dir.file("out");
    std::filesystem::create_directories(programs);
    write_noisy_program(programs);

    testsupport::run_program({TCSIM_PATH, "sweep", DATASET_SCENARIO, "--out", out, "--programs", programs},
                             dir.file("terminal.txt"));
    std::string terminal = read_all(dir.file("terminal.txt"));
    EXPECT_EQ(terminal.find(MARK), std::string::npos) << "the terminal got a run's errors";

    std::vector<Section> found = sections(read_all(out + "/stderr.txt"));
    ASSERT_GT(found.size(), 2u);
    EXPECT_EQ(found[0].heading, "--- the scenario's own run");
    EXPECT_EQ(found[0].body.rfind(MARK, 0), 0u) << "the own run's errors";
    std::size_t cut = 0;
    for (const Section &s : found) {
        SCOPED_TRACE(s.heading);
        std::size_t note = s.body.find("tcsim: ");
        if (note == std::string::npos) {
            EXPECT_LE(s.body.size(), KEPT);
            continue;
        }
        ++cut;
        EXPECT_EQ(note, KEPT + 1) << "the first bytes kept, then a line of its own";
        unsigned long long left = 0;
        char rest[200] = "";
        ASSERT_EQ(std::sscanf(s.body.c_str() + note, "tcsim: %llu more byte(s) of this run's standard error %199[^\n]",
                              &left, rest),
                  2)
            << s.body.substr(note);
        EXPECT_EQ((left + KEPT) % PER_START, 0u) << "what the stand-in's starts wrote, all told: " << left;
        EXPECT_EQ(s.body.size(), note + s.body.substr(note).find('\n') + 1);
    }
    EXPECT_GT(cut, 0u);

    // A run's errors pass through the sweep a piece at a time: it never
    // grew by what all of them came to.
    struct rusage used {};
    ASSERT_EQ(::getrusage(RUSAGE_CHILDREN, &used), 0);
    EXPECT_LT(static_cast<std::size_t>(used.ru_maxrss) * 1024, found.size() * KEPT / 2)
        << "largest resident size of the sweep or a run: " << used.ru_maxrss << " KiB";
}

}  // namespace
