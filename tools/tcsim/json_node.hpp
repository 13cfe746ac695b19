// A JSON value of a scenario file that knows its place in the file, so that
// every refusal names the line and column it refers to.
#pragma once

#include <json/json.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include <ocisub/staging.hpp>

#include "charset.hpp"
#include "position.hpp"

namespace tcsim {

struct Source {
    std::string file;
    std::string text;

    Position position_of(std::size_t offset) const {
        Position p{1, 1};
        for (std::size_t i = 0; i < offset && i < text.size(); ++i) {
            unsigned char c = static_cast<unsigned char>(text[i]);
            if (c == '\n') {
                ++p.line;
                p.column = 1;
            } else if ((c & 0xC0) != 0x80) {
                ++p.column;
            }
        }
        return p;
    }
};

// One value of the file, with the words that name its place for messages.
class Node {
public:
    Node(const Source &source, const Json::Value &value, std::string where)
        : source_(&source), value_(&value), where_(std::move(where)) {}

    Position position() const { return source_->position_of(static_cast<std::size_t>(value_->getOffsetStart())); }

    [[noreturn]] void fail(const std::string &message) const {
        Position p = position();
        throw ScenarioError(source_->file, p.line, p.column, message);
    }

    const std::string &where() const { return where_; }

    void expect_object() const {
        if (!value_->isObject()) fail(where_ + " must be an object");
    }

    void only_keys(std::initializer_list<const char *> allowed) const { only_keys(std::vector<const char *>(allowed)); }

    void only_keys(const std::vector<const char *> &allowed) const {
        expect_object();
        std::set<std::string> keys(allowed.begin(), allowed.end());
        for (const std::string &key : value_->getMemberNames()) {
            if (keys.count(key)) continue;
            std::string list;
            for (const char *k : allowed) list += (list.empty() ? "" : ", ") + std::string(k);
            Node(*source_, (*value_)[key], where_)
                .fail("unknown key \"" + key + "\" in " + where_ + " (allowed: " + list + ")");
        }
    }

    bool has(const char *key) const { return value_->isObject() && value_->isMember(key); }

    Node at(const char *key) const {
        if (!has(key)) fail(where_ + " needs the key \"" + key + "\"");
        return Node(*source_, (*value_)[key], where_ + "." + key);
    }

    std::vector<Node> items() const {
        if (!value_->isArray()) fail(where_ + " must be an array");
        std::vector<Node> out;
        for (Json::ArrayIndex i = 0; i < value_->size(); ++i) out.push_back(item_at(i));
        return out;
    }

    // One entry of an array, without making a node of every other.
    Node item(std::size_t index) const {
        if (!value_->isArray()) fail(where_ + " must be an array");
        if (index >= value_->size()) fail(where_ + " has no entry " + std::to_string(index));
        return item_at(static_cast<Json::ArrayIndex>(index));
    }

    std::vector<std::pair<std::string, Node>> members() const {
        expect_object();
        std::vector<std::pair<std::string, Node>> out;
        for (const std::string &key : value_->getMemberNames()) {
            Node value(*source_, (*value_)[key], where_);
            value.check_text(key, "a key in " + where_);
            out.emplace_back(key, Node(*source_, (*value_)[key], where_ + "." + key));
        }
        return out;
    }

    bool is_string() const { return value_->isString(); }
    bool is_integer() const { return value_->isInt(); }
    bool is_object() const { return value_->isObject(); }
    bool is_array() const { return value_->isArray(); }
    bool is_null() const { return value_->isNull(); }

    std::string text() const {
        if (!value_->isString()) fail(where_ + " must be a text");
        std::string t = value_->asString();
        check_text(t, where_);
        return t;
    }

    std::string nonempty_text() const {
        std::string t = text();
        if (t.empty()) fail(where_ + " must not be empty");
        return t;
    }

    // The text as the server will hold it.
    std::string gbk() const {
        std::string out;
        if (!utf8_to_gbk(text(), out)) fail(where_ + " holds a character that GBK cannot represent");
        return out;
    }

    int integer() const {
        if (!value_->isInt()) fail(where_ + " must be a whole number");
        return value_->asInt();
    }

    bool boolean() const {
        if (!value_->isBool()) fail(where_ + " must be true or false");
        return value_->asBool();
    }

private:
    Node item_at(Json::ArrayIndex i) const {
        return Node(*source_, (*value_)[i], where_ + "[" + std::to_string(i) + "]");
    }

    // An escape can still spell what raw bytes may not: a lone surrogate or
    // a NUL, which would cut the text short on its way into the server.
    void check_text(const std::string &t, const std::string &what) const {
        if (first_invalid_utf8(t) != std::string::npos) fail(what + " is not valid UTF-8 (a lone surrogate escape?)");
        if (t.find('\0') != std::string::npos) fail(what + " must not hold the character U+0000");
    }

    const Source *source_;
    const Json::Value *value_;
    std::string where_;
};

// The texts of an array, converted for the server.
std::vector<std::string> gbk_texts(const Node &node);

// What references may point at, collected from the site before any step is read.
struct Names {
    std::set<std::string> types;
    std::set<std::string> groups;
    std::map<std::string, std::set<std::string>> user_groups;
    std::set<std::string> objects;  // readable references of objects
    // The tables and columns of each staging database, by its name in upper
    // case (connect identifiers compare without letter case).
    std::map<std::string, ocisub::TableColumns> staging_tables;
};

}  // namespace tcsim
