// What an executed INSERT, UPDATE or DELETE changed, for the host's events:
// its table, the values it gave columns and the values its WHERE matched
// rows by, each value the one bound to its placeholder. The statement is
// read once more here, as tokens (names, quoted names, texts,
// placeholders, symbols; comments skipped), the same way translate.cpp
// reads it: SQLite keeps no account of which column took which value.
// Only the plain forms say what they gave and matched; for any other
// (several rows of VALUES, an INSERT from a query, a WHERE with OR) the
// change names its table and operation alone.
//
// What a text says is read once and kept with the text: a transfer issues
// a few texts once per row, and reading a 23-column insert costs more than
// the insert itself.
#include <cctype>
#include <map>

#include "ocisub.hpp"

namespace ocisub {

namespace {

// A name is a word (a keyword or a name, upper case) or a quoted name (as
// quoted); a text literal, a number or a symbol is kept by where it stands.
struct Token {
    enum class Kind { word, quoted_name, text, placeholder, symbol, other };
    Kind kind;
    std::string word;   // a name, a placeholder (":1"), a symbol
    size_t begin, end;  // where it stands in the statement
};

size_t past_comment(const std::string &sql, size_t i) {
    if (sql.compare(i, 2, "--") == 0) {
        size_t end = sql.find('\n', i);
        return end == std::string::npos ? sql.size() : end + 1;
    }
    size_t end = sql.find("*/", i + 2);
    return end == std::string::npos ? sql.size() : end + 2;
}

// The inside of a quoted name, its doubled quotes made single.
std::string unquoted(const std::string &sql, size_t begin, size_t end) {
    std::string inside;
    char quote = sql[begin];
    size_t last = end > begin + 1 && sql[end - 1] == quote ? end - 1 : end;
    for (size_t i = begin + 1; i < last; ++i) {
        inside += sql[i];
        if (sql[i] == quote && i + 1 < last && sql[i + 1] == quote) ++i;
    }
    return inside;
}

bool two_char_operator(const std::string &sql, size_t i) {
    static const char *const operators[] = {"<=", ">=", "<>", "!=", "||"};
    for (const char *op : operators)
        if (sql.compare(i, 2, op) == 0) return true;
    return false;
}

std::vector<Token> tokens_of(const std::string &sql) {
    std::vector<Token> tokens;
    size_t i = 0;
    while (i < sql.size()) {
        char c = sql[i];
        size_t end = i + 1;
        if (std::isspace(static_cast<unsigned char>(c))) {
            ++i;
            continue;
        }
        if (sql.compare(i, 2, "--") == 0 || sql.compare(i, 2, "/*") == 0) {
            i = past_comment(sql, i);
            continue;
        }
        if (c == '"') {
            end = past_quoted(sql, i);
            tokens.push_back({Token::Kind::quoted_name, unquoted(sql, i, end), i, end});
        } else if (c == '\'') {
            end = past_quoted(sql, i);
            tokens.push_back({Token::Kind::text, std::string(), i, end});
        } else if (identifier_start(c)) {
            while (end < sql.size() && identifier_char(sql[end])) ++end;
            tokens.push_back({Token::Kind::word, upper_ascii(sql.substr(i, end - i)), i, end});
        } else if (c == ':' && end < sql.size() && identifier_char(sql[end])) {
            while (end < sql.size() && identifier_char(sql[end])) ++end;
            tokens.push_back({Token::Kind::placeholder, sql.substr(i, end - i), i, end});
        } else if (std::isalnum(static_cast<unsigned char>(c))) {
            while (end < sql.size() && (identifier_char(sql[end]) || sql[end] == '.')) ++end;
            tokens.push_back({Token::Kind::other, std::string(), i, end});
        } else {
            if (two_char_operator(sql, i)) ++end;
            tokens.push_back({Token::Kind::symbol, sql.substr(i, end - i), i, end});
        }
        i = end;
    }
    return tokens;
}

// A run of tokens: [begin, end) of the statement's.
struct Span {
    size_t begin, end;
    bool empty() const { return begin >= end; }
};

// A column and what its expression gives: the value bound to the
// placeholder it holds alone, or else the expression as written.
struct Operand {
    std::string column;
    std::string placeholder;  // empty when the expression holds none or several
    std::string written;
};

// What a statement's text says of its change, apart from the values bound
// at each execution.
struct Shape {
    Change::Operation operation = Change::Operation::none;
    std::string table;
    std::vector<Operand> values, matched;
};

class Reader {
public:
    explicit Reader(const std::string &sql) : sql_(sql), tokens_(tokens_of(sql)) {}

    Shape read() {
        Shape shape;
        if (keyword(0, "INSERT") && keyword(1, "INTO")) {
            shape.operation = Change::Operation::insert;
            read_insert(2, shape);
        } else if (keyword(0, "UPDATE")) {
            shape.operation = Change::Operation::update;
            read_update(1, shape);
        } else if (keyword(0, "DELETE")) {
            shape.operation = Change::Operation::delete_rows;
            read_delete(keyword(1, "FROM") ? 2 : 1, shape);
        }
        return shape;
    }

private:
    const std::string &sql_;
    std::vector<Token> tokens_;

    bool is(size_t i, Token::Kind kind, const char *word) const {
        return i < tokens_.size() && tokens_[i].kind == kind && tokens_[i].word == word;
    }
    bool keyword(size_t i, const char *word) const { return is(i, Token::Kind::word, word); }
    bool symbol(size_t i, const char *word) const { return is(i, Token::Kind::symbol, word); }
    bool name(size_t i) const {
        return i < tokens_.size() &&
               (tokens_[i].kind == Token::Kind::word || tokens_[i].kind == Token::Kind::quoted_name);
    }

    // The table name at i (SCHEMA.TABLE kept whole); the index past it.
    size_t read_table(size_t i, Shape &shape) const {
        if (!name(i)) return i;
        shape.table = tokens_[i].word;
        while (symbol(i + 1, ".") && name(i + 2)) {
            shape.table += "." + tokens_[i + 2].word;
            i += 2;
        }
        return i + 1;
    }

    // Where the parenthesis opened at i closes; the end when it does not.
    size_t closing(size_t i) const {
        int depth = 0;
        for (; i < tokens_.size(); ++i) {
            if (symbol(i, "(")) ++depth;
            if (symbol(i, ")") && --depth == 0) return i;
        }
        return tokens_.size();
    }

    // The parts of span between the separators that stand outside any
    // parenthesis: commas, or the keyword AND.
    std::vector<Span> split(Span span, const char *separator, bool is_keyword) const {
        std::vector<Span> parts;
        size_t from = span.begin;
        int depth = 0;
        for (size_t i = span.begin; i < span.end; ++i) {
            if (symbol(i, "(")) ++depth;
            if (symbol(i, ")")) --depth;
            if (depth == 0 && (is_keyword ? keyword(i, separator) : symbol(i, separator))) {
                parts.push_back({from, i});
                from = i + 1;
            }
        }
        parts.push_back({from, span.end});
        return parts;
    }

    size_t find_keyword(Span span, const char *word) const {
        int depth = 0;
        for (size_t i = span.begin; i < span.end; ++i) {
            if (symbol(i, "(")) ++depth;
            if (symbol(i, ")")) --depth;
            if (depth == 0 && keyword(i, word)) return i;
        }
        return tokens_.size();
    }

    Operand operand(const std::string &column, Span expression) const {
        Operand operand{column, std::string(), std::string()};
        int placeholders = 0;
        for (size_t i = expression.begin; i < expression.end; ++i)
            if (tokens_[i].kind == Token::Kind::placeholder) {
                operand.placeholder = tokens_[i].word;
                ++placeholders;
            }
        if (placeholders != 1) operand.placeholder.clear();
        if (!expression.empty())
            operand.written = sql_.substr(tokens_[expression.begin].begin,
                                          tokens_[expression.end - 1].end - tokens_[expression.begin].begin);
        return operand;
    }

    // "COLUMN = expression".
    bool assignment(Span span, Operand *out) const {
        if (span.end < span.begin + 3 || !name(span.begin) || !symbol(span.begin + 1, "=")) return false;
        *out = operand(tokens_[span.begin].word, {span.begin + 2, span.end});
        return true;
    }

    // The WHERE's equalities, when nothing but AND joins its conditions.
    std::vector<Operand> conditions(Span span) const {
        std::vector<Operand> matched;
        if (find_keyword(span, "OR") < tokens_.size()) return matched;
        for (Span part : split(span, "AND", true)) {
            Operand condition;
            if (assignment(part, &condition)) matched.push_back(condition);
        }
        return matched;
    }

    // INSERT INTO table (columns) VALUES (expressions), one row only.
    void read_insert(size_t at, Shape &shape) const {
        at = read_table(at, shape);
        if (!symbol(at, "(")) return;
        size_t columns_end = closing(at);
        if (!keyword(columns_end + 1, "VALUES") || !symbol(columns_end + 2, "(")) return;
        size_t values_end = closing(columns_end + 2);
        if (values_end + 1 != tokens_.size()) return;
        std::vector<Span> columns = split({at + 1, columns_end}, ",", false);
        std::vector<Span> values = split({columns_end + 3, values_end}, ",", false);
        if (columns.size() != values.size()) return;
        for (size_t i = 0; i < columns.size(); ++i) {
            if (columns[i].end != columns[i].begin + 1 || !name(columns[i].begin)) {
                shape.values.clear();
                return;
            }
            shape.values.push_back(operand(tokens_[columns[i].begin].word, values[i]));
        }
    }

    // UPDATE table SET column = expression, ... [WHERE conditions].
    void read_update(size_t at, Shape &shape) const {
        at = read_table(at, shape);
        size_t set = find_keyword({at, tokens_.size()}, "SET");
        if (set >= tokens_.size()) return;
        size_t where = find_keyword({set + 1, tokens_.size()}, "WHERE");
        for (Span item : split({set + 1, where}, ",", false)) {
            Operand assigned;
            if (assignment(item, &assigned)) shape.values.push_back(assigned);
        }
        if (where < tokens_.size()) shape.matched = conditions({where + 1, tokens_.size()});
    }

    // DELETE [FROM] table [WHERE conditions].
    void read_delete(size_t at, Shape &shape) const {
        at = read_table(at, shape);
        size_t where = find_keyword({at, tokens_.size()}, "WHERE");
        if (where < tokens_.size()) shape.matched = conditions({where + 1, tokens_.size()});
    }
};

// The shape of each text this thread ran (a session serves one thread),
// read at its first execution; the cache starts again when it holds more
// texts than a run issues.
const Shape &shape_of(const std::string &sql) {
    thread_local std::map<std::string, Shape> shapes;
    auto found = shapes.find(sql);
    if (found != shapes.end()) return found->second;
    if (shapes.size() >= 64) shapes.clear();
    return shapes.emplace(sql, Reader(sql).read()).first->second;
}

using Binds = std::vector<std::pair<std::string, std::string>>;

std::string value_of(const Operand &operand, const Binds &binds) {
    if (operand.placeholder.empty()) return operand.written;
    for (const auto &[placeholder, value] : binds)
        if (placeholder == operand.placeholder) return value;
    return operand.written;
}

Binds with_values(const std::vector<Operand> &operands, const Binds &binds) {
    Binds columns;
    columns.reserve(operands.size());
    for (const Operand &operand : operands) columns.emplace_back(operand.column, value_of(operand, binds));
    return columns;
}

}  // namespace

Change statement_change(const std::string &sql, const std::vector<std::pair<std::string, std::string>> &binds) {
    const Shape &shape = shape_of(sql);
    Change change;
    change.operation = shape.operation;
    change.table = shape.table;
    change.values = with_values(shape.values, binds);
    change.matched = with_values(shape.matched, binds);
    return change;
}

}  // namespace ocisub
