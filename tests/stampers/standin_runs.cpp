// standin_runs.cpp - helpers of the stamping tests on every platform.
#include "standin_runs.hpp"

#include <filesystem>
#include <fstream>
#include <iconv.h>
#include <sstream>

#if defined(_WIN32)
#include <windows.h>

#include <proc/process.h>
#else
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;
#endif

std::string read_file(const std::string &path) {
    std::ifstream in(std::filesystem::u8path(path), std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

void write_file(const std::string &path, const std::string &bytes) {
    std::ofstream(std::filesystem::u8path(path), std::ios::binary) << bytes;
}

std::string repeat(const std::string &text, size_t times) {
    std::string out;
    out.reserve(text.size() * times);
    for (size_t i = 0; i < times; ++i) out += text;
    return out;
}

std::string utf8_to_gbk(const std::string &utf8) {
    iconv_t cd = iconv_open("GBK", "UTF-8");
    std::string out(utf8.size() * 2, '\0');
    char *in = const_cast<char *>(utf8.data());
    char *to = &out[0];
    size_t in_left = utf8.size(), out_left = out.size();
    size_t r = iconv(cd, &in, &in_left, &to, &out_left);
    iconv_close(cd);
    EXPECT_NE(r, static_cast<size_t>(-1)) << "not convertible to GBK: " << utf8;
    out.resize(out.size() - out_left);
    return out;
}

bool operator==(const FileIdentity &a, const FileIdentity &b) {
    return a.device == b.device && a.file == b.file && a.size == b.size && a.modified == b.modified;
}

namespace {

// Where a run's standard error goes: the test program's scratch folder.
std::string error_file() {
    static int runs = 0;
    return testsupport::process_scratch().file("stderr-" + std::to_string(++runs));
}

}  // namespace

#if defined(_WIN32)

FileIdentity identity(const std::string &path) {
    FileIdentity id{};
    HANDLE file = CreateFileW(std::filesystem::u8path(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    BY_HANDLE_FILE_INFORMATION info;
    bool known = file != INVALID_HANDLE_VALUE && GetFileInformationByHandle(file, &info);
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
    EXPECT_TRUE(known) << path;
    if (!known) return id;
    id.device = info.dwVolumeSerialNumber;
    id.file = std::uint64_t{info.nFileIndexHigh} << 32 | info.nFileIndexLow;
    id.size = std::uint64_t{info.nFileSizeHigh} << 32 | info.nFileSizeLow;
    id.modified = static_cast<std::int64_t>(std::uint64_t{info.ftLastWriteTime.dwHighDateTime} << 32 |
                                            info.ftLastWriteTime.dwLowDateTime);
    return id;
}

bool address_space_can_be_limited() {
    return false;
}

// Started through the process layer, whose quoting a program's C runtime
// splits back into the arguments given; the child inherits the standard
// error handle of the moment, which is the file for the duration of the run.
// The layer takes texts in GBK.
ProgramRun run_program(const std::string &program, const std::vector<std::string> &args, size_t) {
    std::vector<std::string> texts{utf8_to_gbk(program)};
    for (const std::string &a : args) texts.push_back(utf8_to_gbk(a));
    std::vector<const char *> argv;
    for (const std::string &t : texts) argv.push_back(t.c_str());
    argv.push_back(nullptr);
    std::string errors = error_file();
    HANDLE file = CreateFileW(std::filesystem::u8path(errors).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                              CREATE_ALWAYS, 0, nullptr);
    EXPECT_NE(file, INVALID_HANDLE_VALUE) << errors;
    HANDLE own = GetStdHandle(STD_ERROR_HANDLE);
    SetStdHandle(STD_ERROR_HANDLE, file);
    int exit_code = -1;
    proc_status status = proc_run_and_wait(argv.data(), &exit_code);
    SetStdHandle(STD_ERROR_HANDLE, own);
    CloseHandle(file);
    EXPECT_EQ(status, PROC_OK) << program;
    ProgramRun run{status == PROC_OK ? exit_code : -1, read_file(errors)};
    std::filesystem::remove(std::filesystem::u8path(errors));
    return run;
}

#else

FileIdentity identity(const std::string &path) {
    struct stat st {};
    EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
    return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
            static_cast<std::uint64_t>(st.st_size), st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec};
}

// The stand-ins are built with the compiler options of this file. Under
// AddressSanitizer a program reserves terabytes of address space for its
// shadow memory as it starts, so under a limit it would not even reach main:
// there the programs run without one, and the tests still check what they do,
// only not that they stay within the limit.
bool address_space_can_be_limited() {
#if defined(__SANITIZE_ADDRESS__)
    return false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    return false;
#else
    return true;
#endif
#else
    return true;
#endif
}

ProgramRun run_program(const std::string &program, const std::vector<std::string> &args, size_t address_space) {
    std::string errors = error_file();
    std::vector<char *> argv{const_cast<char *>(program.c_str())};
    for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    bool limited = address_space > 0 && address_space_can_be_limited();
    // fork and exec rather than posix_spawn: the limit must be set in the
    // child, between the two, so that this test process keeps its own.
    pid_t pid = fork();
    if (pid == 0) {
        // Only calls that are safe between fork and exec from here.
        int fd = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0 || dup2(fd, 2) < 0) _exit(126);
        close(fd);
        struct rlimit limit = {address_space, address_space};
        if (limited && setrlimit(RLIMIT_AS, &limit) != 0) _exit(126);
        execve(program.c_str(), argv.data(), environ);
        _exit(127);
    }
    EXPECT_GT(pid, 0) << program;
    int status = 0;
    waitpid(pid, &status, 0);
    ProgramRun run{WIFEXITED(status) ? WEXITSTATUS(status) : -1, read_file(errors)};
    std::filesystem::remove(errors);
    return run;
}

#endif

void StampTest::SetUp() {
    scratch = std::make_unique<testsupport::ScratchDir>("stamp-test");
    ASSERT_TRUE(scratch->made());
    dir = scratch->path();
    sign_data = file("sign.dat");
    write_file(sign_data, utf8_to_gbk("审核=张三|审核日期=2026-03-05|"));
}

void StampTest::TearDown() {
    scratch.reset();
}
