// A program the libraries wait for that never ends is ended at the run's
// limit with everything it started; the run ends there and names it.
#include <gtest/gtest.h>

#include <json/json.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "commands.hpp"
#include "hung_program.hpp"
#include "scratch_dir.hpp"

namespace {

using testsupport::read_all;

Json::Value read_json(const std::string &file) {
    Json::Value value;
    std::istringstream in(read_all(file));
    Json::CharReaderBuilder builder;
    std::string errors;
    Json::parseFromStream(builder, in, &value, &errors);
    return value;
}

TEST(ProgramLimit, ARunEndsNamingTheProgramThatOutlivedItsLimit) {
    testsupport::ScratchDir dir("program-limit");
    ASSERT_TRUE(dir.made());
    std::string programs = dir.file("programs"), out = dir.file("out");
    std::filesystem::create_directories(programs);
    testsupport::write_hung_program(programs, "SubstMacros-MSWord.wsf", dir.file("pids"));

    std::optional<int> status = testsupport::run_program(
        {TCSIM_PATH, "run", DEMO_DIR "/05-signoff-dataset.json", "--out", out, "--programs", programs,
         // far above what the step's other stand-ins take on a busy machine
         "--program-timeout", "5", "--quiet"},
        dir.file("terminal.txt"), dir.file("errors.txt"));
    std::string errors = read_all(dir.file("errors.txt"));
    EXPECT_EQ(status, 1) << errors;

    // One line on standard error names the part and the program's command line.
    std::string program = programs + "/SubstMacros-MSWord.wsf";
    EXPECT_EQ(errors.find("tcsim: step 2: the program " + program + " "), 0u) << errors;
    EXPECT_NE(errors.find(" ran past its limit of 5 s and was ended"), std::string::npos) << errors;
    EXPECT_EQ(errors.find('\n'), errors.size() - 1) << errors;

    Json::Value result = read_json(out + "/result.json");
    const Json::Value &past = result["program_past_limit"];
    EXPECT_EQ(past["part"].asString(), "step 2") << result;
    EXPECT_EQ(past["program"].asString(), program) << result;
    ASSERT_EQ(past["arguments"].size(), 2u) << result;
    EXPECT_EQ(past["command_line"].asString(),
              program + " " + past["arguments"][0].asString() + " " + past["arguments"][1].asString());
    EXPECT_FALSE(result["ok"].asBool());
    // The step's other programs (the stand-ins for drawings and workbooks)
    // end as ever; only the Word program is marked.
    std::string marked;
    for (const Json::Value &p : result["steps"][1]["processes"])
        if (p["outlived_limit"].asBool()) marked += p["program"].asString() + "\n";
    EXPECT_EQ(marked, program + "\n") << result;

    std::string left;
    for (long pid : testsupport::pids_in(dir.file("pids")))
        if (testsupport::running(pid)) left += std::to_string(pid) + " ";
    EXPECT_FALSE(testsupport::pids_in(dir.file("pids")).empty()) << "the program never started";
    EXPECT_EQ(left, "") << "the program, or what it started, still runs";
}

}  // namespace
