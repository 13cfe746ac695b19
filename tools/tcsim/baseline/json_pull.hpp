// A JSON document read piece by piece from a stream: the reader walks its
// objects and arrays one member at a time, and only what the caller asks
// for whole (an entry of a list) is made into a Json::Value. A file of any
// size is read in bounded memory; a text can come in pieces too.
//
//     JsonPull json(in, "result.json");
//     json.begin_object();
//     std::string name;
//     while (json.next_member(name)) {
//         if (name == "steps") { json.begin_array(); while (json.next_entry()) use(json.value()); }
//         else json.skip();
//     }
//
// Every fault of the document, and a value larger or deeper than the
// limits, is a JsonPullError naming the file and the byte where it is.
#pragma once

#include <cstddef>
#include <functional>
#include <istream>
#include <stdexcept>
#include <string>
#include <vector>

#include <json/json.h>

namespace tcsim {

struct JsonPullError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct JsonPullLimits {
    std::size_t value_bytes = 64u << 20;  // a value read whole, or a text read whole
    std::size_t depth = 64;               // objects and arrays inside each other
};

class JsonPull {
public:
    enum class Kind { object, array, text, number, boolean, null };

    JsonPull(std::istream &in, std::string name, JsonPullLimits limits = {});

    // What the next value is, without reading it.
    Kind peek();

    // An object: begin_object, then next_member until it returns false.
    void begin_object();
    bool next_member(std::string &name);
    // An array: begin_array, then next_entry until it returns false.
    void begin_array();
    bool next_entry();

    // The next value, whole.
    Json::Value value();
    // The next value, which must be a text, in pieces of any size.
    void text(const std::function<void(const std::string &)> &piece);
    // Passes over the next value, whatever its size.
    void skip();
    // After the document: only blanks may follow.
    void finish();

    [[noreturn]] void fail(const std::string &what) const;

private:
    struct Level {
        bool object;
        bool first = true;
    };
    int get();
    int look();
    void skip_blanks();
    void expect(char c);
    void open(bool object, char opener);
    bool next_in(bool object);
    std::string scalar_word();
    void read_text(const std::function<void(const std::string &)> &piece);
    unsigned read_hex4();
    Json::Value read_value(std::size_t depth, std::size_t &budget);
    void skip_value();
    void count(std::size_t bytes, std::size_t &budget) const;

    std::istream &in_;
    std::string name_;
    JsonPullLimits limits_;
    std::vector<Level> levels_;
    std::vector<char> buffer_;
    std::size_t at_ = 0, end_ = 0;
    std::size_t offset_ = 0;  // bytes of the document before buffer_[at_]
};

}  // namespace tcsim
