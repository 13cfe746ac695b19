#include "json_stream.hpp"

namespace tcsim {

namespace {

// jsoncpp's form for result.json and the states: two blanks a level, texts
// in UTF-8 as they are.
std::unique_ptr<Json::StreamWriter> styled_writer() {
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "  ";
    builder["emitUTF8"] = true;
    return std::unique_ptr<Json::StreamWriter>(builder.newStreamWriter());
}

}  // namespace

JsonStream::JsonStream(std::ostream &out) : out_(out), writer_(styled_writer()) {}

std::string JsonStream::rendered(const Json::Value &value) {
    buffer_.str(std::string());
    writer_->write(value, &buffer_);
    return buffer_.str();
}

// A value's place: after a member's name, as an entry of an array, or the
// document itself. jsoncpp starts a value that takes lines of its own on a
// line of its own after a name, and every entry of an array on its own line.
void JsonStream::place_value(bool takes_lines) {
    if (opening_pending_) {
        out_ << pending_opening_;
        opening_pending_ = false;
    }
    if (after_key_) {
        if (takes_lines) out_ << '\n' << indent(levels_.size());
        after_key_ = false;
    } else if (!levels_.empty()) {
        if (levels_.back().entries++ > 0) out_ << ',';
        out_ << '\n' << indent(levels_.size());
    }
}

void JsonStream::open(bool object) {
    if (opening_pending_) {
        out_ << pending_opening_;
        opening_pending_ = false;
    }
    std::string line_break = '\n' + indent(levels_.size());
    if (after_key_) {
        pending_opening_ = line_break;
        pending_empty_.clear();
        after_key_ = false;
    } else if (!levels_.empty()) {
        if (levels_.back().entries++ > 0) out_ << ',';
        pending_opening_ = pending_empty_ = line_break;
    } else {
        pending_opening_.clear();
        pending_empty_.clear();
    }
    pending_opening_ += object ? '{' : '[';
    pending_empty_ += object ? "{}" : "[]";
    opening_pending_ = true;
    levels_.push_back({object});
}

void JsonStream::close(char closer) {
    levels_.pop_back();
    if (opening_pending_) {
        out_ << pending_empty_;
        opening_pending_ = false;
    } else {
        out_ << '\n' << indent(levels_.size()) << closer;
    }
    after_key_ = false;
}

void JsonStream::begin_object() {
    open(true);
}
void JsonStream::end_object() {
    close('}');
}
void JsonStream::begin_array() {
    open(false);
}
void JsonStream::end_array() {
    close(']');
}

void JsonStream::key(const std::string &name) {
    if (opening_pending_) {
        out_ << pending_opening_;
        opening_pending_ = false;
    }
    if (levels_.back().entries++ > 0) out_ << ',';
    out_ << '\n' << indent(levels_.size()) << rendered(Json::Value(name)) << " : ";
    after_key_ = true;
}

void JsonStream::value(const Json::Value &value) {
    std::string text = rendered(value);
    bool takes_lines = text.find('\n') != std::string::npos;
    place_value(takes_lines);
    // A text never holds a raw line feed: every one in the rendering is
    // jsoncpp's own, and its lines move to this place's indentation.
    std::string line_break = '\n' + indent(levels_.size());
    std::size_t from = 0;
    for (std::size_t at; (at = text.find('\n', from)) != std::string::npos; from = at + 1)
        out_.write(text.data() + from, static_cast<std::streamsize>(at - from)) << line_break;
    out_.write(text.data() + from, static_cast<std::streamsize>(text.size() - from));
}

void JsonStream::begin_text() {
    place_value(false);
    out_ << '"';
}

// jsoncpp escapes UTF-8 output byte by byte, so a text cut anywhere escapes
// as the whole text does.
void JsonStream::text_piece(const std::string &piece) {
    std::string quoted = rendered(Json::Value(piece));
    out_.write(quoted.data() + 1, static_cast<std::streamsize>(quoted.size() - 2));
}

void JsonStream::end_text() {
    out_ << '"';
}

bool JsonStream::finish() {
    out_ << '\n';
    out_.flush();
    return static_cast<bool>(out_);
}

}  // namespace tcsim
