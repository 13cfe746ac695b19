// The script-host jobs that hand a Word or Excel stamping on to its
// stand-in, started as the process layer starts a script: by the console
// script host. Their script runs as a JScript file, since Wine's script host
// runs no .wsf job; a Windows one runs the same script inside the job. The
// process layer's probe takes the stand-in's place beside the script: it
// shows what the program received, and ends with the exit code it is told.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <proc/process.h>

#include "standin_runs.hpp"

namespace fs = std::filesystem;

namespace {

// What the job's script element holds.
std::string job_script(const std::string &job) {
    const std::string open = "<![CDATA[", close = "]]>";
    std::string text = read_file(job);
    size_t begin = text.find(open), end = text.find(close);
    if (begin == std::string::npos || end == std::string::npos || end < begin) {
        ADD_FAILURE() << job << " holds no script";
        return {};
    }
    return text.substr(begin + open.size(), end - begin - open.size());
}

class OfficeJob : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(scratch.made());
        write_file(file("job.js"), job_script(WORD_JOB));
        fs::copy_file(fs::u8path(PROC_PROBE), fs::u8path(file("SubstMacros-MSWord.exe")));
    }
    std::string file(const std::string &name) const { return scratch.file(name); }

    // The job's exit code, or -1 when it did not start. Its standard handles
    // are the test's own, not a file of the scratch folder: under Wine what
    // the job's WshShell.Run leaves running (the desktop process it starts in
    // a fresh prefix) was seen holding them a while after the job had ended,
    // and a file held so cannot be removed with the folder.
    int run_job(const std::vector<std::string> &args) {
        std::vector<std::string> texts{utf8_to_gbk(file("job.js"))};
        for (const std::string &a : args) texts.push_back(utf8_to_gbk(a));
        std::vector<const char *> argv;
        for (const std::string &t : texts) argv.push_back(t.c_str());
        argv.push_back(nullptr);
        int exit_code = -1;
        return proc_run_and_wait(argv.data(), &exit_code) == PROC_OK ? exit_code : -1;
    }

    testsupport::ScratchDir scratch{"office-job"};
};

struct ArgumentsCase {
    const char *name;
    std::vector<std::string> arguments;  // UTF-8
};

class JobArguments : public OfficeJob, public ::testing::WithParamInterface<ArgumentsCase> {};

// The probe writes each argument it received, in GBK, ended by a NUL byte.
TEST_P(JobArguments, ReachTheProgramAsGiven) {
    std::vector<std::string> args{"args", file("received")};
    std::string expected;
    for (const std::string &a : GetParam().arguments) {
        args.push_back(a);
        expected += utf8_to_gbk(a) + std::string(1, '\0');
    }
    EXPECT_EQ(run_job(args), 0);
    EXPECT_EQ(read_file(file("received")), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, JobArguments,
    ::testing::Values(ArgumentsCase{"plain", {"document.docx", "sign.dat"}},
                      ArgumentsCase{"blanks", {"C:\\Documents and Settings\\tc\\word_1.docx", " lead", "trail "}},
                      ArgumentsCase{"empty", {"", "after-empty"}},
                      ArgumentsCase{"quotes", {"c\"d", "\"", "\"\"", "end\""}},
                      ArgumentsCase{"backslashes", {"e\\f\\", "C:\\temp dir\\", "p\\\\\"q", "\\\\server\\share\\a b"}},
                      ArgumentsCase{"tab_and_line_end", {"x\ty", "one\ntwo"}},
                      ArgumentsCase{"chinese", {"C:\\临时 文件\\工艺卡.docx", "审核=王五|"}},
                      ArgumentsCase{"percent_of_no_variable", {"100%", "x%y", "%NO_SUCH_VARIABLE_OF_THIS_TEST%"}}),
    [](const ::testing::TestParamInfo<ArgumentsCase> &c) { return std::string(c.param.name); });

TEST_F(OfficeJob, EndsWithTheProgramsExitCode) {
    for (int code : {0, 7}) EXPECT_EQ(run_job({"exit", std::to_string(code)}), code);
}

// Refused, and nothing started: the probe would have written the file.
TEST_F(OfficeJob, RefusesWhatItCannotStartAsGiven) {
    struct Refusal {
        const char *why;
        std::vector<std::string> arguments;
        bool without_program;
    };
    const Refusal refusals[] = {
        {"a variable's name in percent signs, which starting would replace", {"C:\\%TEMP%\\a.docx"}, false},
        {"no program beside the job", {"a.docx"}, true},
    };
    for (const Refusal &r : refusals) {
        if (r.without_program) fs::remove(fs::u8path(file("SubstMacros-MSWord.exe")));
        std::vector<std::string> args{"args", file("received")};
        args.insert(args.end(), r.arguments.begin(), r.arguments.end());
        EXPECT_EQ(run_job(args), 9) << r.why;
        EXPECT_FALSE(fs::exists(fs::u8path(file("received")))) << r.why;
    }
}

}  // namespace
