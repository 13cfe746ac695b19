// stamp_support.hpp - what the stamping tests need around the programs:
// scratch files, GBK sign data, zip archives built and read with libzip, and
// running a stand-in with its standard error kept.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

std::string read_file(const std::string &path);
void write_file(const std::string &path, const std::string &bytes);
std::string utf8_to_gbk(const std::string &utf8);

struct ZipEntry {
    std::string data;
    bool stored = false;  // kept uncompressed, as Office keeps images
};
using ZipEntries = std::map<std::string, ZipEntry>;

void write_zip(const std::string &path, const ZipEntries &entries);

// Every entry's uncompressed data; fails the test when the archive cannot be read.
std::map<std::string, std::string> read_zip(const std::string &path);

struct ProgramRun {
    int exit_code;
    std::string error_output;
};
ProgramRun run_program(const std::string &program, const std::vector<std::string> &args);

// A fresh directory per test, with a sign data file of the usual labels.
class StampTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    std::string file(const std::string &name) const { return dir + "/" + name; }
    std::string dir;
    std::string sign_data;  // path of the sign data file
};
