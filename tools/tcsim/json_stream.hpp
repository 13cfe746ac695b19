// Pretty-printed JSON written piece by piece to a stream, in the very form
// jsoncpp's StreamWriterBuilder gives a whole value (indentation "  ", UTF-8
// as it is): a view writes a file of any size without holding it, or a tree
// of it, in memory. What a view writes whole (a small entry) goes through
// jsoncpp itself, indented to its place.
//
// The caller keeps jsoncpp's order: an object's members by their names in
// byte order, as jsoncpp's objects hold them. An array begun here is
// written one entry to a line, as jsoncpp writes an array whose entries are
// objects or arrays that are not empty; an array of other entries is
// written whole, with value().
#pragma once

#include <json/json.h>

#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

namespace tcsim {

class JsonStream {
public:
    explicit JsonStream(std::ostream &out);

    void begin_object();
    void end_object();
    void begin_array();
    void end_array();
    // Names the next member of the object being written.
    void key(const std::string &name);
    // A whole value at the current place.
    void value(const Json::Value &value);
    // A text written in pieces: begin_text, any number of text_piece, end_text.
    void begin_text();
    void text_piece(const std::string &piece);
    void end_text();

    // Ends the document with a line feed; false when the stream failed.
    bool finish();

private:
    struct Level {
        bool object;
        std::size_t entries = 0;
    };
    // Before a value at the current place: the separator of the entry, and
    // the line break jsoncpp puts before a value that takes lines of its own.
    void place_value(bool takes_lines);
    void open(bool object);
    void close(char closer);
    std::string indent(std::size_t depth) const { return std::string(2 * depth, ' '); }
    std::string rendered(const Json::Value &value);

    std::ostream &out_;
    std::vector<Level> levels_;
    bool after_key_ = false;
    // An array or object begun but not written yet: whether it is empty is
    // known at its first entry or its end.
    bool opening_pending_ = false;
    std::string pending_opening_, pending_empty_;  // what it starts with, with entries and without
    std::unique_ptr<Json::StreamWriter> writer_;
    std::ostringstream buffer_;
};

}  // namespace tcsim
