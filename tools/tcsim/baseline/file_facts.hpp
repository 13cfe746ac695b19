// What a baseline keeps of a file a run put into a dataset: a fingerprint
// of its content and the text a person would read in it, which holds the
// values the stamping put in for the placeholders.
//
// - Word and Excel files (zip archives): the fingerprint is over the
//   members' names and contents, not the archive's bytes, which hold the
//   times it was packed; the text is each paragraph of the document's body,
//   headers and footers (w:p), and each shared or inline string of the
//   workbook.
// - Drawings (DXF): the fingerprint is over the bytes; the text is each
//   text value (group code 1).
// - PDF files: the fingerprint is over the bytes; beside it the count of
//   pages and of the images page 1 draws (told from the file's objects; a
//   file whose objects lie in compressed object streams is told as such).
// - Anything else: the fingerprint alone.
//
// A file larger than MOST_BYTES_READ gets its fingerprint only.
#pragma once

#include <string>
#include <vector>

namespace tcsim {

constexpr unsigned long long MOST_BYTES_READ = 64ull << 20;

struct FileFacts {
    std::string fingerprint;         // "sha256 HEX"
    std::vector<std::string> texts;  // in the file's order
    long pages = -1;                 // PDF only; -1 where not told
    long images_on_page_1 = -1;
    std::string note;  // why something is not told
};

FileFacts file_facts(const std::string &path);

// SHA-256 of `data`, in lower-case hexadecimal.
class Sha256 {
public:
    Sha256();
    void add(const std::string &data);
    std::string hex();

private:
    void block(const unsigned char *p);
    unsigned state_[8];
    unsigned char pending_[64];
    std::size_t pending_size_ = 0;
    unsigned long long length_ = 0;
};

}  // namespace tcsim
