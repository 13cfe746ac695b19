// Functions a session's statements call as they would on Oracle: TO_DATE,
// and the NEXTVAL of a sequence (reached through ocisub_nextval, see
// translate.cpp). Dates are stored as "YYYY-MM-DD HH:MM:SS", which sorts and
// compares as dates do and reads plainly in any SQLite client.
#include <cctype>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "ocisub.hpp"

namespace ocisub {

enum { YEAR, MONTH, DAY, HOUR, MINUTE, SECOND, FIELD_COUNT };

struct FormatElement {
    const char *name;
    int field;
    int width;
};

static const FormatElement format_elements[] = {
    {"YYYY", YEAR, 4}, {"HH24", HOUR, 2}, {"MM", MONTH, 2},
    {"DD", DAY, 2},    {"MI", MINUTE, 2}, {"SS", SECOND, 2},
};

static const FormatElement *element_at(const char *format) {
    for (const FormatElement &e : format_elements)
        if (strncasecmp(format, e.name, std::strlen(e.name)) == 0) return &e;
    return nullptr;
}

// Any punctuation of the format matches any punctuation of the text, so
// "yyyy-MM-dd" reads "2024/01/05" as Oracle does.
static bool is_separator(char c) {
    return c != '\0' && !std::isalnum(static_cast<unsigned char>(c));
}

static bool is_leap(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

static int days_in_month(int year, int month) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && is_leap(year) ? 29 : days[month - 1];
}

static bool refuse(std::string *error, const char *oracle_text) {
    *error = oracle_text;
    return false;
}

static bool format_is_known(const char *format) {
    while (*format) {
        if (is_separator(*format)) {
            ++format;
            continue;
        }
        const FormatElement *e = element_at(format);
        if (!e) return false;
        format += std::strlen(e->name);
    }
    return true;
}

static bool check_ranges(const int *v, std::string *error) {
    if (v[YEAR] < 1 || v[YEAR] > 9999)
        return refuse(error, "ORA-01841: (full) year must be between -4713 and +9999, and not be 0");
    if (v[MONTH] < 1 || v[MONTH] > 12) return refuse(error, "ORA-01843: not a valid month");
    if (v[DAY] < 1 || v[DAY] > days_in_month(v[YEAR], v[MONTH]))
        return refuse(error, "ORA-01847: day of month must be between 1 and last day of month");
    if (v[HOUR] > 23) return refuse(error, "ORA-01850: hour must be between 0 and 23");
    if (v[MINUTE] > 59) return refuse(error, "ORA-01851: minutes must be between 0 and 59");
    if (v[SECOND] > 59) return refuse(error, "ORA-01852: seconds must be between 0 and 59");
    return true;
}

// Reads text by an Oracle date format of the elements YYYY, MM, DD, HH24,
// MI and SS. The text may stop before the time; the time is then midnight.
bool read_oracle_date(const char *text, const char *format, std::string *iso, std::string *error) {
    if (!format_is_known(format)) return refuse(error, "ORA-01821: date format not recognized");
    int value[FIELD_COUNT] = {0, 0, 0, 0, 0, 0};
    bool given[FIELD_COUNT] = {false, false, false, false, false, false};
    const char *in = text;
    const char *fmt = format;
    while (*fmt && *in) {
        if (is_separator(*fmt)) {
            if (!is_separator(*in)) return refuse(error, "ORA-01861: literal does not match format string");
            ++fmt;
            ++in;
            continue;
        }
        const FormatElement *e = element_at(fmt);
        fmt += std::strlen(e->name);
        int digits = 0;
        int v = 0;
        for (; digits < e->width && std::isdigit(static_cast<unsigned char>(*in)); ++digits, ++in)
            v = v * 10 + (*in - '0');
        if (digits == 0)
            return refuse(error, "ORA-01858: a non-numeric character was found where a numeric was expected");
        value[e->field] = v;
        given[e->field] = true;
    }
    if (*in)
        return refuse(error, "ORA-01830: date format picture ends before converting entire input string");
    if (!given[YEAR] || !given[MONTH] || !given[DAY])
        return refuse(error, "ORA-01840: input value not long enough for date format");
    if (!check_ranges(value, error)) return false;
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d %02d:%02d:%02d", value[YEAR], value[MONTH],
                  value[DAY], value[HOUR], value[MINUTE], value[SECOND]);
    *iso = buffer;
    return true;
}

// TO_DATE(text, format); the empty text is NULL on Oracle, so it gives NULL.
static void to_date_function(sqlite3_context *ctx, int, sqlite3_value **argv) {
    const unsigned char *text = sqlite3_value_text(argv[0]);
    const unsigned char *format = sqlite3_value_text(argv[1]);
    if (!text || !*text) {
        sqlite3_result_null(ctx);
        return;
    }
    std::string iso;
    std::string error;
    if (!format || !read_oracle_date(reinterpret_cast<const char *>(text),
                                     reinterpret_cast<const char *>(format), &iso, &error)) {
        sqlite3_result_error(ctx, format ? error.c_str() : "ORA-01821: date format not recognized", -1);
        return;
    }
    sqlite3_result_text(ctx, iso.c_str(), static_cast<int>(iso.size()), SQLITE_TRANSIENT);
}

// Advances the sequence in the dictionary table. A NEXTVAL taken outside a
// transaction is kept at once, as Oracle keeps it whatever the transaction
// does; one taken inside a transaction here shares its fate.
static void nextval_function(sqlite3_context *ctx, int, sqlite3_value **argv) {
    sqlite3 *db = sqlite3_context_db_handle(ctx);
    sqlite3_stmt *stmt = nullptr;
    if (sqlite3_prepare_v2(db,
                           "UPDATE OCISUB_SEQUENCES SET LAST_NUMBER = LAST_NUMBER + INCREMENT_BY "
                           "WHERE SEQUENCE_NAME = ?1 RETURNING LAST_NUMBER",
                           -1, &stmt, nullptr) != SQLITE_OK) {
        sqlite3_result_error(ctx, oracle_error_text(db).c_str(), -1);
        return;
    }
    sqlite3_bind_value(stmt, 1, argv[0]);
    int rc = sqlite3_step(stmt);
    if (rc == SQLITE_ROW)
        sqlite3_result_int64(ctx, sqlite3_column_int64(stmt, 0));
    else if (rc == SQLITE_DONE)
        sqlite3_result_error(ctx, "ORA-02289: sequence does not exist", -1);
    else
        sqlite3_result_error(ctx, oracle_error_text(db).c_str(), -1);
    sqlite3_finalize(stmt);
}

int register_functions(sqlite3 *db) {
    int rc = sqlite3_create_function(db, "TO_DATE", 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                                     to_date_function, nullptr, nullptr);
    if (rc != SQLITE_OK) return rc;
    return sqlite3_create_function(db, "ocisub_nextval", 1, SQLITE_UTF8, nullptr, nextval_function,
                                   nullptr, nullptr);
}

}  // namespace ocisub
