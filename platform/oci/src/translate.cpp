// From the Oracle dialect the session layer speaks to the SQLite one. Most
// of it needs no change: SQLite reads ":1" placeholders as they are, TO_DATE
// is a function of the connection, DUAL a view of it. What remains is a
// sequence's NEXTVAL, which SQLite would read as a column of a table, and
// COMMIT and ROLLBACK, which the substitute runs itself because Oracle takes
// them when no transaction is open and SQLite does not.
#include <cctype>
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

static bool identifier_start(char c) {
    return std::isalpha(static_cast<unsigned char>(c)) || c == '_';
}

static bool identifier_char(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$' || c == '#';
}

// Index just past the quoted text that starts at i; a doubled quote is part
// of the text.
static size_t past_quoted(const std::string &sql, size_t i) {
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

// "name.NEXTVAL" becomes "ocisub_nextval('NAME')"; quoted texts and comments
// are copied untouched.
void translate_statement(std::string *statement) {
    if (statement->find('.') == std::string::npos) return;  // no NEXTVAL without a dot
    const std::string &sql = *statement;
    std::string out;
    out.reserve(sql.size());
    size_t i = 0;
    while (i < sql.size()) {
        char c = sql[i];
        if (c == '\'' || c == '"') {
            size_t end = past_quoted(sql, i);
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
            } else {
                out.append(sql, i, end - i);
                i = end;
            }
        } else {
            // Digits run on here, so "1e5" never starts an identifier.
            size_t end = i + 1;
            while (std::isalnum(static_cast<unsigned char>(c)) && end < sql.size() &&
                   identifier_char(sql[end]))
                ++end;
            out.append(sql, i, end - i);
            i = end;
        }
    }
    statement->swap(out);
}

}  // namespace ocisub
