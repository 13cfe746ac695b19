// stamp_support.cpp - the zip archives of the Office stamping tests.
#include "stamp_support.hpp"

#include <zip.h>
#include <zlib.h>

// Entries go in sorted by name, since ZipEntries is a std::map. The ASSERT macros return from this
// function only, so a calling test carries on after a failure here unless it checks for one.
void write_zip(const std::string &path, const ZipEntries &entries) {
    int error = 0;
    zip_t *archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_NE(archive, nullptr);
    for (const auto &[name, entry] : entries) {
        // The final 0 leaves the buffer with the caller: libzip does not copy it and reads it only
        // in zip_close, so entries must stay alive and unchanged until then.
        zip_source_t *source = zip_source_buffer(archive, entry.data.data(), entry.data.size(), 0);
        zip_int64_t index = zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8);
        ASSERT_GE(index, 0) << name;
        if (entry.stored) zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0);
    }
    // This is where libzip compresses the data and writes the file; the calls before it only queue
    // the work.
    ASSERT_EQ(zip_close(archive), 0);
}

std::map<std::string, std::string> read_zip(const std::string &path) {
    std::map<std::string, std::string> entries;
    int error = 0;
    zip_t *archive = zip_open(path.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &error);
    // EXPECT and an explicit return, because gtest's ASSERT macros do not compile in a function
    // that returns a value.
    EXPECT_NE(archive, nullptr) << path;
    if (!archive) return entries;
    for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) {
        zip_stat_t st;
        zip_stat_index(archive, static_cast<zip_uint64_t>(i), 0, &st);
        std::string data(st.size, '\0');
        zip_file_t *f = zip_fopen_index(archive, static_cast<zip_uint64_t>(i), 0);
        // A short read or a failed read (-1) differs from the size in the directory and fails the
        // test.
        EXPECT_EQ(zip_fread(f, &data[0], st.size), static_cast<zip_int64_t>(st.size)) << st.name;
        zip_fclose(f);
        // Should two entries share a name, the later one replaces the earlier in the map.
        entries[st.name] = data;
    }
    // Nothing was changed, so the archive is dropped without the write-back that zip_close is for.
    zip_discard(archive);
    return entries;
}

namespace {

// Appends the lowest `bytes` bytes of value, least significant first, and drops higher ones:
// 0x04034b50 in 4 bytes becomes 50 4b 03 04, the "PK\3\4" that starts a local header.
void put_le(std::string &out, unsigned long long value, int bytes) {
    for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xff);
}

std::string raw_deflate(const std::string &data) {
    z_stream z{};
    // Negative window bits give a bare deflate stream without zlib's header and checksum, which is
    // the form a zip entry holds.
    EXPECT_EQ(deflateInit2(&z, Z_BEST_SPEED, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY), Z_OK);
    // deflateBound gives the worst-case size, so the single deflate call below can finish the
    // stream; the string is cut to the real length afterwards.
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
void put_entry_fields(std::string &out, const LyingEntry &entry, const std::string &compressed, bool zip64) {
    const unsigned long long in_extra = 0xffffffff;  // "see the zip64 extra field"
    put_le(out, zip64 ? 45 : 20, 2);                 // version needed to extract
    put_le(out, 0, 2);                               // flags
    put_le(out, 8, 2);                               // deflated
    put_le(out, 0, 2);                               // time
    put_le(out, 0x21, 2);                            // date: 1980-01-01
    // The checksum is that of the real data, so the declared size is the only field that can
    // disagree with it.
    put_le(out, crc32(0, reinterpret_cast<const Bytef *>(entry.data.data()), static_cast<uInt>(entry.data.size())), 4);
    // In a zip64 entry both sizes are marked, even a small compressed one, because put_zip64_extra
    // writes both.
    put_le(out, zip64 ? in_extra : compressed.size(), 4);
    put_le(out, zip64 ? in_extra : entry.declared_size, 4);
    put_le(out, entry.name.size(), 2);
    // 20 is the whole of put_zip64_extra: 2 bytes of tag, 2 of length and two sizes of 8.
    put_le(out, zip64 ? 20 : 0, 2);  // extra field length
}

void put_zip64_extra(std::string &out, const LyingEntry &entry, const std::string &compressed) {
    put_le(out, 0x0001, 2);  // zip64 extended information
    put_le(out, 16, 2);
    // The format fixes this order: uncompressed size first, then compressed.
    put_le(out, entry.declared_size, 8);
    put_le(out, compressed.size(), 8);
}

}  // namespace

std::string lying_zip(const std::vector<LyingEntry> &entries) {
    std::string archive, directory;
    for (const LyingEntry &entry : entries) {
        std::string compressed = raw_deflate(entry.data);
        // 0xffffffff itself already needs zip64, since in the 32-bit field that value is the
        // marker.
        bool zip64 = entry.declared_size >= 0xffffffff;
        // Taken before anything of this entry is appended, so it points at the local header; the
        // directory record stores it below.
        size_t offset = archive.size();

        put_le(archive, 0x04034b50, 4);
        put_entry_fields(archive, entry, compressed, zip64);
        archive += entry.name;
        if (zip64) put_zip64_extra(archive, entry, compressed);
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
        if (zip64) put_zip64_extra(directory, entry, compressed);
    }
    // Must be read before the directory is appended, as the end record gives the position where
    // the directory starts.
    size_t directory_offset = archive.size();
    archive += directory;
    put_le(archive, 0x06054b50, 4);  // end of central directory
    put_le(archive, 0, 2);
    put_le(archive, 0, 2);
    // The count appears twice: entries on this disk, then entries in total, equal in an archive of
    // one part.
    put_le(archive, entries.size(), 2);
    put_le(archive, entries.size(), 2);
    put_le(archive, directory.size(), 4);
    put_le(archive, directory_offset, 4);
    put_le(archive, 0, 2);
    return archive;
}
