// result.json is written piece by piece; every piece of it must come out as
// jsoncpp writes the whole value, which sites' scripts and older runs have.
#include <gtest/gtest.h>

#include <sstream>

#include "json_stream.hpp"

namespace {

std::string whole(const Json::Value &value) {
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "  ";
    builder["emitUTF8"] = true;
    return Json::writeString(builder, value) + "\n";
}

// Writes `value` through the stream: objects member by member and arrays of
// objects entry by entry, everything else whole, a text in pieces of two bytes.
void streamed(tcsim::JsonStream &out, const Json::Value &value) {
    bool entries_are_objects = value.isArray() && !value.empty();
    for (const Json::Value &entry : value)
        entries_are_objects = entries_are_objects && entry.isObject() && !entry.empty();
    if (value.isObject()) {
        out.begin_object();
        for (const std::string &name : value.getMemberNames()) {
            out.key(name);
            streamed(out, value[name]);
        }
        out.end_object();
    } else if (value.isArray() && (entries_are_objects || value.empty())) {
        out.begin_array();
        for (const Json::Value &entry : value) streamed(out, entry);
        out.end_array();
    } else if (value.isString()) {
        std::string text = value.asString();
        out.begin_text();
        for (std::size_t at = 0; at < text.size(); at += 2) out.text_piece(text.substr(at, 2));
        out.end_text();
    } else {
        out.value(value);
    }
}

TEST(JsonStream, WritesWhatJsoncppWritesWhole) {
    const char *const cases[] = {
        R"({})",
        R"([])",
        R"("a")",
        R"({"a": 1, "b": "two", "c": null, "d": true, "e": 1.5})",
        R"({"empty": {}, "none": [], "nested": {"x": {"y": [1, 2, 3]}}})",
        R"({"entries": [{"a": 1}, {"b": {"c": [{"d": 2}]}}], "after": 0})",
        R"({"short": ["a", "b"], "long": ["aaaaaaaaaaaaaaaaaaaa", "bbbbbbbbbbbbbbbbbbbb", "cccccccccccccccccccc", "dddddddd"]})",
        R"({"mixed": [1, {"a": 1}], "lists": [[1], [2, 3]], "empties": [{}, []]})",
        R"({"text": "line\nnext\t\"quoted\" \\ 中文 \u0001 end"})",
        R"([{"a": {"b": {}}}, {"c": []}])",
    };
    for (const char *text : cases) {
        Json::Value value;
        std::istringstream in(text);
        ASSERT_TRUE(Json::parseFromStream(Json::CharReaderBuilder(), in, &value, nullptr)) << text;
        std::ostringstream out;
        tcsim::JsonStream stream(out);
        streamed(stream, value);
        ASSERT_TRUE(stream.finish());
        EXPECT_EQ(out.str(), whole(value)) << text;
    }
}

}  // namespace
