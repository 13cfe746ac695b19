// stamp_support.cpp - helpers of the stamping tests.
#include "stamp_support.hpp"

#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iconv.h>
#include <sstream>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zip.h>
#include <zlib.h>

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

namespace {

void put_le(std::string &out, unsigned long long value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out += static_cast<char>((value >> (8 * i)) & 0xff);
}

std::string raw_deflate(const std::string &data)
{
    z_stream z{};
    EXPECT_EQ(deflateInit2(&z, Z_BEST_SPEED, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY), Z_OK);
    std::string out(deflateBound(&z, data.size()), '\0');
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = reinterpret_cast<Bytef *>(&out[0]);
    z.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// The part of a local header or central directory record from "version
// needed" to the extra field's length; the two records share it.
void put_entry_fields(std::string &out, const LyingEntry &entry, const std::string &compressed, bool zip64)
{
    const unsigned long long in_extra = 0xffffffff;  // "see the zip64 extra field"
    put_le(out, zip64 ? 45 : 20, 2);                 // version needed to extract
    put_le(out, 0, 2);                               // flags
    put_le(out, 8, 2);                               // deflated
    put_le(out, 0, 2);                               // time
    put_le(out, 0x21, 2);                            // date: 1980-01-01
    put_le(out, crc32(0, reinterpret_cast<const Bytef *>(entry.data.data()), static_cast<uInt>(entry.data.size())), 4);
    put_le(out, zip64 ? in_extra : compressed.size(), 4);
    put_le(out, zip64 ? in_extra : entry.declared_size, 4);
    put_le(out, entry.name.size(), 2);
    put_le(out, zip64 ? 20 : 0, 2);  // extra field length
}

void put_zip64_extra(std::string &out, const LyingEntry &entry, const std::string &compressed)
{
    put_le(out, 0x0001, 2);  // zip64 extended information
    put_le(out, 16, 2);
    put_le(out, entry.declared_size, 8);
    put_le(out, compressed.size(), 8);
}

}  // namespace

std::string lying_zip(const std::vector<LyingEntry> &entries)
{
    std::string archive, directory;
    for (const LyingEntry &entry : entries) {
        std::string compressed = raw_deflate(entry.data);
        bool zip64 = entry.declared_size >= 0xffffffff;
        size_t offset = archive.size();

        put_le(archive, 0x04034b50, 4);
        put_entry_fields(archive, entry, compressed, zip64);
        archive += entry.name;
        if (zip64)
            put_zip64_extra(archive, entry, compressed);
        archive += compressed;

        put_le(directory, 0x02014b50, 4);
        put_le(directory, zip64 ? 45 : 20, 2);  // version made by
        put_entry_fields(directory, entry, compressed, zip64);
        put_le(directory, 0, 2);  // comment length
        put_le(directory, 0, 2);  // disk number
        put_le(directory, 0, 2);  // internal attributes
        put_le(directory, 0, 4);  // external attributes
        put_le(directory, offset, 4);
        directory += entry.name;
        if (zip64)
            put_zip64_extra(directory, entry, compressed);
    }
    size_t directory_offset = archive.size();
    archive += directory;
    put_le(archive, 0x06054b50, 4);  // end of central directory
    put_le(archive, 0, 2);
    put_le(archive, 0, 2);
    put_le(archive, entries.size(), 2);
    put_le(archive, entries.size(), 2);
    put_le(archive, directory.size(), 4);
    put_le(archive, directory_offset, 4);
    put_le(archive, 0, 2);
    return archive;
}

// The stand-ins are built with the compiler options of this file. Under
// AddressSanitizer a program reserves terabytes of address space for its
// shadow memory as it starts, so under a limit it would not even reach main:
// there the programs run without one, and the tests still check what they do,
// only not that they stay within the limit.
bool address_space_can_be_limited()
{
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

ProgramRun run_program(const std::string &program, const std::vector<std::string> &args, size_t address_space)
{
    std::string error_file = std::filesystem::temp_directory_path() / ("stamp-stderr-" + std::to_string(getpid()));
    std::vector<char *> argv{const_cast<char *>(program.c_str())};
    for (const std::string &a : args)
        argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    bool limited = address_space > 0 && address_space_can_be_limited();
    // fork and exec rather than posix_spawn: the limit must be set in the
    // child, between the two, so that this test process keeps its own.
    pid_t pid = fork();
    if (pid == 0) {
        // Only calls that are safe between fork and exec from here.
        int fd = open(error_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0 || dup2(fd, 2) < 0)
            _exit(126);
        close(fd);
        struct rlimit limit = {address_space, address_space};
        if (limited && setrlimit(RLIMIT_AS, &limit) != 0)
            _exit(126);
        execve(program.c_str(), argv.data(), environ);
        _exit(127);
    }
    EXPECT_GT(pid, 0) << program;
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
