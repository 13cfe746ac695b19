// stamp_support.cpp - helpers of the stamping tests.
#include "stamp_support.hpp"

#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iconv.h>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <zip.h>

extern char **environ;

std::string read_file(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

void write_file(const std::string &path, const std::string &bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string utf8_to_gbk(const std::string &utf8)
{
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

void write_zip(const std::string &path, const ZipEntries &entries)
{
    int error = 0;
    zip_t *archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_NE(archive, nullptr);
    for (const auto &[name, entry] : entries) {
        zip_source_t *source = zip_source_buffer(archive, entry.data.data(), entry.data.size(), 0);
        zip_int64_t index = zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8);
        ASSERT_GE(index, 0) << name;
        if (entry.stored)
            zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0);
    }
    ASSERT_EQ(zip_close(archive), 0);
}

std::map<std::string, std::string> read_zip(const std::string &path)
{
    std::map<std::string, std::string> entries;
    int error = 0;
    zip_t *archive = zip_open(path.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &error);
    EXPECT_NE(archive, nullptr) << path;
    if (!archive)
        return entries;
    for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) {
        zip_stat_t st;
        zip_stat_index(archive, static_cast<zip_uint64_t>(i), 0, &st);
        std::string data(st.size, '\0');
        zip_file_t *f = zip_fopen_index(archive, static_cast<zip_uint64_t>(i), 0);
        EXPECT_EQ(zip_fread(f, &data[0], st.size), static_cast<zip_int64_t>(st.size)) << st.name;
        zip_fclose(f);
        entries[st.name] = data;
    }
    zip_discard(archive);
    return entries;
}

ProgramRun run_program(const std::string &program, const std::vector<std::string> &args)
{
    std::string error_file = std::filesystem::temp_directory_path() / ("stamp-stderr-" + std::to_string(getpid()));
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, error_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<char *> argv{const_cast<char *>(program.c_str())};
    for (const std::string &a : args)
        argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    EXPECT_EQ(spawned, 0) << program;
    int status = 0;
    waitpid(pid, &status, 0);
    ProgramRun run{WIFEXITED(status) ? WEXITSTATUS(status) : -1, read_file(error_file)};
    std::filesystem::remove(error_file);
    return run;
}

void StampTest::SetUp()
{
    std::string tmpl = (std::filesystem::temp_directory_path() / "stamp-test-XXXXXX").string();
    ASSERT_NE(mkdtemp(&tmpl[0]), nullptr);
    dir = tmpl;
    sign_data = file("sign.dat");
    write_file(sign_data, utf8_to_gbk("审核=张三|审核日期=2026-03-05|"));
}

void StampTest::TearDown()
{
    std::filesystem::remove_all(dir);
}
