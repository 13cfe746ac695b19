// From the Oracle dialect the session layer speaks to the SQLite one. Most
// of it needs no change: SQLite reads ":1" placeholders as they are, TO_DATE
// is a function of the connection, DUAL a view of it. What remains is a
// sequence's NEXTVAL, which SQLite would read as a column of a table, the
// literal '', which is NULL on Oracle and a text to SQLite, LENGTH, which
// counts characters on Oracle while a session's length() counts as the
// column checks do (columns.cpp), and COMMIT and ROLLBACK, which the
// substitute runs itself because Oracle takes them when no transaction is
// open and SQLite does not.
#include <cctype>
#include <cstring>
#include <strings.h>

#include "ocisub.hpp"

namespace ocisub {

std::string upper_ascii(const std::string &s) {
    std::string out = s;
    for (char &c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

// Only the first word decides, so a long statement is not read twice.
StmtKind statement_kind(const std::string &sql) {
    size_t begin = sql.find_first_not_of(" \t\r\n");
    if (begin == std::string::npos) return StmtKind::none;
    size_t end = sql.find_last_not_of(" \t\r\n") + 1;
    if (end - begin > sizeof "ROLLBACK WORK") return StmtKind::sql;
    std::string words = upper_ascii(sql.substr(begin, end - begin));
    if (words == "COMMIT" || words == "COMMIT WORK") return StmtKind::commit;
    if (words == "ROLLBACK" || words == "ROLLBACK WORK") return StmtKind::rollback;
    return StmtKind::sql;
}

// The vendor's statement types and SQL function codes, by first keyword.
struct StatementWord {
    const char *word;
    ub2 type;
    ub2 function_code;
};

static const StatementWord statement_words[] = {
    {"SELECT", OCI_STMT_SELECT, 4},   {"WITH", OCI_STMT_SELECT, 4},       {"INSERT", OCI_STMT_INSERT, 3},
    {"UPDATE", OCI_STMT_UPDATE, 5},   {"DELETE", OCI_STMT_DELETE, 9},     {"MERGE", OCI_STMT_MERGE, 0},
    {"CREATE", OCI_STMT_CREATE, 0},   {"DROP", OCI_STMT_DROP, 0},         {"ALTER", OCI_STMT_ALTER, 0},
    {"BEGIN", OCI_STMT_BEGIN, 0},     {"DECLARE", OCI_STMT_DECLARE, 0},   {"CALL", OCI_STMT_CALL, 0},
    {"COMMIT", OCI_STMT_UNKNOWN, 54}, {"ROLLBACK", OCI_STMT_UNKNOWN, 55},
};

void statement_type(const std::string &sql, ub2 *type, ub2 *function_code) {
    *type = OCI_STMT_UNKNOWN;
    *function_code = 0;
    size_t begin = sql.find_first_not_of(" \t\r\n(");
    if (begin == std::string::npos) return;
    size_t end = begin;
    while (end < sql.size() && std::isalpha(static_cast<unsigned char>(sql[end]))) ++end;
    std::string word = upper_ascii(sql.substr(begin, end - begin));
    for (const StatementWord &w : statement_words)
        if (word == w.word) {
            *type = w.type;
            *function_code = w.function_code;
            return;
        }
}

bool identifier_start(char c) {
    return std::isalpha(static_cast<unsigned char>(c)) || c == '_';
}

bool identifier_char(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$' || c == '#';
}

// Index just past the quoted text that starts at i; a doubled quote is part
// of the text.
size_t past_quoted(const std::string &sql, size_t i) {
    char quote = sql[i];
    size_t j = i + 1;
    while (j < sql.size()) {
        if (sql[j] == quote && j + 1 < sql.size() && sql[j + 1] == quote) {
            j += 2;
        } else if (sql[j] == quote) {
            return j + 1;
        } else {
            ++j;
        }
    }
    return j;
}

static bool nextval_follows(const std::string &sql, size_t i) {
    static const char suffix[] = ".NEXTVAL";
    const size_t n = sizeof suffix - 1;
    return sql.size() >= i + n && strncasecmp(sql.c_str() + i, suffix, n) == 0 &&
           (i + n == sql.size() || !identifier_char(sql[i + n]));
}

// LENGTH called as a function, not a column of that name.
static bool length_call(const std::string &sql, size_t i, size_t end) {
    if (end - i != 6 || strncasecmp(sql.c_str() + i, "LENGTH", 6) != 0) return false;
    size_t next = sql.find_first_not_of(" \t\r\n", end);
    return next != std::string::npos && sql[next] == '(';
}

// The literal '' is NULL, unless it follows a letter (SQLite's X'' is a
// blob).
static bool empty_literal(const std::string &sql, size_t i, size_t end, const std::string &out) {
    return end == i + 2 && sql[i] == '\'' && (out.empty() || !identifier_char(out.back()));
}

// Whether text holds word in any letter case (glibc's strcasestr, which
// Windows lacks).
static bool holds_ignoring_case(const std::string &text, const char *word) {
    size_t n = std::strlen(word);
    for (size_t i = 0; i + n <= text.size(); ++i)
        if (strncasecmp(text.c_str() + i, word, n) == 0) return true;
    return false;
}

// "name.NEXTVAL" becomes "ocisub_nextval('NAME')", '' becomes NULL and
// LENGTH(...) ocisub_char_length(...); quoted texts and comments are copied
// untouched. True when a NEXTVAL was taken.
bool translate_statement(std::string *statement) {
    // None without a dot, two quotes in a row or the word.
    if (statement->find('.') == std::string::npos && statement->find("''") == std::string::npos &&
        !holds_ignoring_case(*statement, "length"))
        return false;
    const std::string &sql = *statement;
    std::string out;
    out.reserve(sql.size());
    bool sequence = false;
    size_t i = 0;
    while (i < sql.size()) {
        char c = sql[i];
        if (c == '\'' || c == '"') {
            size_t end = past_quoted(sql, i);
            if (empty_literal(sql, i, end, out))
                out += "NULL";
            else
                out.append(sql, i, end - i);
            i = end;
        } else if (c == '-' && i + 1 < sql.size() && sql[i + 1] == '-') {
            size_t end = sql.find('\n', i);
            if (end == std::string::npos) end = sql.size();
            out.append(sql, i, end - i);
            i = end;
        } else if (identifier_start(c)) {
            size_t end = i;
            while (end < sql.size() && identifier_char(sql[end])) ++end;
            if (nextval_follows(sql, end)) {
                out += "ocisub_nextval('" + upper_ascii(sql.substr(i, end - i)) + "')";
                i = end + sizeof ".NEXTVAL" - 1;
                sequence = true;
            } else if (length_call(sql, i, end)) {
                out += "ocisub_char_length";
                i = end;
            } else {
                out.append(sql, i, end - i);
                i = end;
            }
        } else {
            // Digits run on here, so "1e5" never starts an identifier.
            size_t end = i + 1;
            while (std::isalnum(static_cast<unsigned char>(c)) && end < sql.size() && identifier_char(sql[end])) ++end;
            out.append(sql, i, end - i);
            i = end;
        }
    }
    statement->swap(out);
    return sequence;
}

}  // namespace ocisub
