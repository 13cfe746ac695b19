// Error records and their texts. The database's own failures are given the
// wording of the vendor's server (ORA-nnnnn: ...), because that is what the
// session layer prints and what a site administrator looks up; a failure
// with no counterpart keeps SQLite's text inside an ORA-00600 record.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "ocisub.hpp"

namespace ocisub {

sword fail(OCIError *err, const std::string &oracle_text) {
    err->code = std::atoi(oracle_text.c_str() + std::strlen("ORA-"));
    err->text = oracle_text;
    return OCI_ERROR;
}

sword fail_sqlite(OCIError *err, sqlite3 *db, const ColumnRules *rules) {
    return fail(err, oracle_error_text(db, rules));
}

static bool starts_with(const std::string &s, const char *prefix) {
    return s.compare(0, std::strlen(prefix), prefix) == 0;
}

// Oracle names the column with its schema, the logged-on user, and gives
// the value's length as the database counts it, which the column check
// kept when it refused the value.
static std::string too_large_text(const ColumnRules *rules, const std::string &table, const std::string &column,
                                  int maximum) {
    std::string column_name = "\"" + table + "\".\"" + column + "\"";
    if (rules && !rules->schema.empty()) column_name = "\"" + rules->schema + "\"." + column_name;
    std::string lengths = "maximum: " + std::to_string(maximum);
    if (rules && rules->last_length > maximum)
        lengths = "actual: " + std::to_string(rules->last_length) + ", " + lengths;
    return "ORA-12899: value too large for column " + column_name + " (" + lengths + ")";
}

// A column check of the staging schema is named "TABLE.COLUMN"; the declared
// type of the column says which rule the value broke.
static std::string column_check_text(sqlite3 *db, const std::string &name, const ColumnRules *rules) {
    size_t dot = name.find('.');
    if (dot == std::string::npos) return "ORA-02290: check constraint (" + name + ") violated";
    std::string table = name.substr(0, dot);
    std::string column = name.substr(dot + 1);
    const char *declared = nullptr;
    if (sqlite3_table_column_metadata(db, "main", table.c_str(), column.c_str(), &declared, nullptr, nullptr, nullptr,
                                      nullptr) != SQLITE_OK ||
        !declared)
        return "ORA-02290: check constraint (" + name + ") violated";
    int maximum = 0;
    if (std::sscanf(declared, "VARCHAR2(%d", &maximum) == 1) return too_large_text(rules, table, column, maximum);
    if (starts_with(declared, "DATE")) return "ORA-01861: literal does not match format string";
    return "ORA-02290: check constraint (" + name + ") violated";
}

struct MessageRule {
    const char *sqlite_prefix;
    const char *oracle_text;
};

static const MessageRule message_rules[] = {
    {"no such table: ", "ORA-00942: table or view does not exist"},
    {"near ", "ORA-00900: invalid SQL statement"},
    {"incomplete input", "ORA-00900: invalid SQL statement"},
    {"wrong number of arguments to function", "ORA-00909: invalid number of arguments"},
};

std::string oracle_error_text(sqlite3 *db, const ColumnRules *rules) {
    std::string message = sqlite3_errmsg(db);
    if (starts_with(message, "ORA-")) return message;
    int code = sqlite3_extended_errcode(db);
    static const char check_prefix[] = "CHECK constraint failed: ";
    if (code == SQLITE_CONSTRAINT_CHECK && starts_with(message, check_prefix))
        return column_check_text(db, message.substr(sizeof check_prefix - 1), rules);
    if ((code & 0xff) == SQLITE_BUSY || (code & 0xff) == SQLITE_LOCKED)
        return "ORA-00054: resource busy and acquire with NOWAIT specified or timeout expired";
    if ((code & 0xff) == SQLITE_READONLY) return "ORA-16000: database open for read-only access";
    for (const char *prefix : {"no such column: ", "no such function: "})
        if (starts_with(message, prefix))
            return "ORA-00904: \"" + upper_ascii(message.substr(std::strlen(prefix))) + "\": invalid identifier";
    for (const MessageRule &rule : message_rules)
        if (starts_with(message, rule.sqlite_prefix)) return rule.oracle_text;
    return "ORA-00600: internal error code, arguments: [sqlite " + std::to_string(code) + "], [" + message + "]";
}

}  // namespace ocisub

using namespace ocisub;

// Only the error handle keeps records here; the text is handed over in the
// client's code page and cut to the buffer, never inside a character.
sword OCIErrorGet(void *hndlp, ub4 recordno, OraText *sqlstate, sb4 *errcodep, OraText *bufp, ub4 bufsiz, ub4 type) {
    if (type != OCI_HTYPE_ERROR) return OCI_INVALID_HANDLE;
    auto *err = static_cast<OCIError *>(live_handle(hndlp, OCI_HTYPE_ERROR));
    if (!err || !bufp || bufsiz == 0) return OCI_INVALID_HANDLE;
    if (recordno != 1 || err->code == 0) return OCI_NO_DATA;
    std::string client;
    to_client(err->env->codec, err->text.data(), err->text.size(), &client);
    size_t n = client_prefix_length(client, bufsiz - 1);
    std::memcpy(bufp, client.data(), n);
    bufp[n] = '\0';
    if (errcodep) *errcodep = err->code;
    return OCI_SUCCESS;
}
