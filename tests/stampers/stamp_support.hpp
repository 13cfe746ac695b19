// stamp_support.hpp - what the stamping tests need around the programs:
// scratch files, GBK sign data, zip archives built and read with libzip (or
// made by hand where they must lie), and running a stand-in with its standard
// error kept.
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

// A zip archive of deflated entries, made byte by byte so that the headers
// can lie: each entry's uncompressed size is written as declared_size, in the
// local header and in the central directory alike (in a zip64 extra field
// when it does not fit in 32 bits), whatever its data unpacks to. libzip
// itself only ever writes true sizes.
struct LyingEntry {
    std::string name;
    std::string data;
    unsigned long long declared_size;
};
std::string lying_zip(const std::vector<LyingEntry> &entries);

struct ProgramRun {
    int exit_code;  // -1 when ended by a signal
    std::string error_output;
};

// The address space a stand-in gets in the tests that feed it documents built
// to cost memory: an attempt to allocate by a size that a document claims, or
// in proportion to its nesting, fails there instead of going unnoticed.
constexpr size_t STANDIN_ADDRESS_SPACE = 256 * 1024 * 1024;

// Whether run_program can limit a program's address space in this build (not
// under AddressSanitizer, see stamp_support.cpp).
bool address_space_can_be_limited();

// Runs program with args, its standard error kept. With address_space, the
// program (only the program, not this test) is limited to that many bytes of
// address space where address_space_can_be_limited().
ProgramRun run_program(const std::string &program, const std::vector<std::string> &args, size_t address_space = 0);

// A fresh directory per test, with a sign data file of the usual labels.
class StampTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    std::string file(const std::string &name) const { return dir + "/" + name; }
    std::string dir;
    std::string sign_data;  // path of the sign data file
};
