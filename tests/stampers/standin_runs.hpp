// standin_runs.hpp - what the stamping tests need around the programs on
// every platform: a scratch folder per test with GBK sign data, whole files,
// a file's identity, and running a stand-in with its standard error kept.
// Paths are UTF-8 (on Linux, bytes as they are), as the tests write them.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "scratch_dir.hpp"

std::string read_file(const std::string &path);
void write_file(const std::string &path, const std::string &bytes);
std::string utf8_to_gbk(const std::string &utf8);

// A literal with NUL bytes in it, taken whole.
template <size_t N>
std::string bytes(const char (&literal)[N]) {
    return std::string(literal, N - 1);
}

// `text` `times` times over, for documents built to be large.
std::string repeat(const std::string &text, size_t times);

// Enough to tell that a program left a file alone: a stamped document is
// always a new file renamed over the old one.
struct FileIdentity {
    std::uint64_t device;
    std::uint64_t file;
    std::uint64_t size;
    std::int64_t modified;  // in the file system's own unit
};
bool operator==(const FileIdentity &a, const FileIdentity &b);
FileIdentity identity(const std::string &path);

struct ProgramRun {
    int exit_code;  // -1 when ended by a signal or not started
    std::string error_output;
};

// The address space a stand-in gets in the tests that feed it documents built
// to cost memory: an attempt to allocate by a size that a document claims, or
// in proportion to its nesting, fails there instead of going unnoticed.
constexpr size_t STANDIN_ADDRESS_SPACE = 256 * 1024 * 1024;

// Whether run_program can limit a program's address space in this build: not
// under AddressSanitizer (see standin_runs.cpp), not on Windows.
bool address_space_can_be_limited();

// Runs program with args, its standard error kept. With address_space, the
// program (only the program, not this test) is limited to that many bytes of
// address space where address_space_can_be_limited().
ProgramRun run_program(const std::string &program, const std::vector<std::string> &args, size_t address_space = 0);

// A fresh folder per test, with a sign data file of the usual labels.
class StampTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    std::string file(const std::string &name) const { return dir + "/" + name; }
    std::unique_ptr<testsupport::ScratchDir> scratch;
    std::string dir;
    std::string sign_data;  // path of the sign data file
};
