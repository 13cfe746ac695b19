// Functions a session's statements call as they would on Oracle: TO_DATE,
// and the NEXTVAL of a sequence (reached through ocisub_nextval, see
// translate.cpp). Dates are stored as "YYYY-MM-DD HH:MM:SS", which sorts and
// compares as dates do and reads plainly in any SQLite client.
#include <cstring>
#include <string>

#include "ocisub.hpp"

namespace ocisub {

enum { YEAR, MONTH, DAY, HOUR, MINUTE, SECOND, FIELD_COUNT };

struct FormatElement {
    const char *name;
    int field;
    int width;
};

static const FormatElement format_elements[] = {
    {"YYYY", YEAR, 4}, {"HH24", HOUR, 2}, {"MM", MONTH, 2}, {"DD", DAY, 2}, {"MI", MINUTE, 2}, {"SS", SECOND, 2},
};

// The letters and digits of a date and its format are ASCII: asked of the
// bytes themselves, as the C locale the process runs in reads them.
static bool is_ascii_digit(char c) {
    return c >= '0' && c <= '9';
}

static bool is_ascii_alnum(char c) {
    return is_ascii_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

static char ascii_upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

static bool starts_with_element(const char *format, const char *name) {
    for (; *name; ++name, ++format)
        if (ascii_upper(*format) != *name) return false;
    return true;
}

static const FormatElement *element_at(const char *format) {
    for (const FormatElement &e : format_elements)
        if (starts_with_element(format, e.name)) return &e;
    return nullptr;
}

// Any punctuation of the format matches any punctuation of the text, so
// "yyyy-MM-dd" reads "2024/01/05" as Oracle does.
static bool is_separator(char c) {
    return c != '\0' && !is_ascii_alnum(c);
}

static bool is_leap(int year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

static int days_in_month(int year, int month) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && is_leap(year) ? 29 : days[month - 1];
}

static bool refuse(const char **error, const char *oracle_text) {
    *error = oracle_text;
    return false;
}

// A date format read into its steps: each is a separator (nullptr) or one
// of the format elements.
enum { MAX_FORMAT_STEPS = 32 };

struct DateFormat {
    int count;
    const FormatElement *step[MAX_FORMAT_STEPS];
};

static bool compile_date_format(const char *format, DateFormat *out) {
    out->count = 0;
    while (*format) {
        const FormatElement *e = is_separator(*format) ? nullptr : element_at(format);
        if ((!e && !is_separator(*format)) || out->count == MAX_FORMAT_STEPS) return false;
        out->step[out->count++] = e;
        format += e ? std::strlen(e->name) : 1;
    }
    return true;
}

static bool check_ranges(const int *v, const char **error) {
    if (v[YEAR] < 1 || v[YEAR] > 9999)
        return refuse(error, "ORA-01841: (full) year must be between -4713 and +9999, and not be 0");
    if (v[MONTH] < 1 || v[MONTH] > 12) return refuse(error, "ORA-01843: not a valid month");
    if (v[DAY] < 1 || v[DAY] > 31)
        return refuse(error, "ORA-01847: day of month must be between 1 and last day of month");
    if (v[DAY] > days_in_month(v[YEAR], v[MONTH]))
        return refuse(error, "ORA-01839: date not valid for month specified");
    if (v[HOUR] > 23) return refuse(error, "ORA-01850: hour must be between 0 and 23");
    if (v[MINUTE] > 59) return refuse(error, "ORA-01851: minutes must be between 0 and 59");
    if (v[SECOND] > 59) return refuse(error, "ORA-01852: seconds must be between 0 and 59");
    return true;
}

// Writes a checked value (0 to 99, 0 to 9999) in two or four places, with
// leading zeros; a statement converts a date per row, where a formatted
// print shows in the cost.
static void put_two_digits(char *out, int value) {
    out[0] = static_cast<char>('0' + value / 10);
    out[1] = static_cast<char>('0' + value % 10);
}

static void put_four_digits(char *out, int value) {
    put_two_digits(out, value / 100);
    put_two_digits(out + 2, value % 100);
}

// Reads text by a format of the elements YYYY, MM, DD, HH24, MI and SS into
// "YYYY-MM-DD HH:MM:SS". The text may stop before the time, which is then
// midnight.
static bool read_oracle_date(const char *text, const DateFormat &format, char iso[20], const char **error) {
    int value[FIELD_COUNT] = {0, 0, 0, 0, 0, 0};
    bool given[FIELD_COUNT] = {false, false, false, false, false, false};
    const char *in = text;
    for (int i = 0; i < format.count && *in; ++i) {
        const FormatElement *e = format.step[i];
        if (!e) {
            if (!is_separator(*in)) return refuse(error, "ORA-01861: literal does not match format string");
            ++in;
            continue;
        }
        int digits = 0;
        int v = 0;
        for (; digits < e->width && is_ascii_digit(*in); ++digits, ++in)
            v = v * 10 + (*in - '0');
        if (digits == 0)
            return refuse(error, "ORA-01858: a non-numeric character was found where a numeric was expected");
        value[e->field] = v;
        given[e->field] = true;
    }
    if (*in) return refuse(error, "ORA-01830: date format picture ends before converting entire input string");
    if (!given[YEAR] || !given[MONTH] || !given[DAY])
        return refuse(error, "ORA-01840: input value not long enough for date format");
    if (!check_ranges(value, error)) return false;
    std::memcpy(iso, "0000-00-00 00:00:00", 20);
    put_four_digits(iso, value[YEAR]);
    put_two_digits(iso + 5, value[MONTH]);
    put_two_digits(iso + 8, value[DAY]);
    put_two_digits(iso + 11, value[HOUR]);
    put_two_digits(iso + 14, value[MINUTE]);
    put_two_digits(iso + 17, value[SECOND]);
    return true;
}

// A statement converts each row's dates by the same format, so the format
// read last is kept, by the connection (TO_DATE's own data), and with it
// the last few texts it read and what they read as: a run's rows mostly
// carry the same few dates (its own time, a part's dates of validity).
// Only a text that reads as a date is kept; a new format forgets them.
enum { KEPT_DATES = 4 };

struct ReadDate {
    std::string text;
    char iso[20];
};

struct KnownDateFormat {
    std::string text;
    DateFormat format = {0, {}};
    bool valid = false;
    ReadDate dates[KEPT_DATES];
    int next_date = 0;  // the place the next text read takes
};

static const DateFormat *date_format(KnownDateFormat &known, const char *text, size_t length) {
    if (known.text.size() != length || std::memcmp(known.text.data(), text, length) != 0 || known.text.empty()) {
        known.text.assign(text, length);
        known.valid = compile_date_format(known.text.c_str(), &known.format);
        for (ReadDate &d : known.dates) d.text.clear();
    }
    return known.valid ? &known.format : nullptr;
}

static const ReadDate *date_read_before(const KnownDateFormat &known, const char *text, size_t length) {
    for (const ReadDate &d : known.dates)
        if (d.text.size() == length && std::memcmp(d.text.data(), text, length) == 0) return &d;
    return nullptr;
}

static void keep_date(KnownDateFormat &known, const char *text, size_t length, const char iso[20]) {
    ReadDate &d = known.dates[known.next_date];
    known.next_date = (known.next_date + 1) % KEPT_DATES;
    d.text.assign(text, length);
    std::memcpy(d.iso, iso, sizeof d.iso);
}

// A text already written as the date is stored is handed on as it came:
// the bytes are the same, and SQLite takes a bound value's text on without
// copying it.
static void result_date(sqlite3_context *ctx, sqlite3_value *given, const char *text, size_t length,
                        const char iso[20]) {
    if (sqlite3_value_type(given) == SQLITE_TEXT && length == 19 && std::memcmp(text, iso, 19) == 0)
        sqlite3_result_value(ctx, given);
    else
        sqlite3_result_text(ctx, iso, 19, SQLITE_TRANSIENT);
}

// TO_DATE(text, format); the empty text is NULL on Oracle, so it gives NULL.
static void to_date_function(sqlite3_context *ctx, int, sqlite3_value **argv) {
    const char *text = reinterpret_cast<const char *>(sqlite3_value_text(argv[0]));
    if (!text || !*text) {
        sqlite3_result_null(ctx);
        return;
    }
    auto &known = *static_cast<KnownDateFormat *>(sqlite3_user_data(ctx));
    const char *format_text = reinterpret_cast<const char *>(sqlite3_value_text(argv[1]));
    const DateFormat *format = format_text ? date_format(known, format_text, std::strlen(format_text)) : nullptr;
    if (!format) {
        sqlite3_result_error(ctx, "ORA-01821: date format not recognized", -1);
        return;
    }
    const size_t length = std::strlen(text);
    const ReadDate *before = date_read_before(known, text, length);
    char iso[20];
    if (!before) {
        const char *error = nullptr;
        if (!read_oracle_date(text, *format, iso, &error)) {
            sqlite3_result_error(ctx, error, -1);
            return;
        }
        keep_date(known, text, length, iso);
    }
    result_date(ctx, argv[0], text, length, before ? before->iso : iso);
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

static void free_known_format(void *known) {
    delete static_cast<KnownDateFormat *>(known);
}

// SQLite frees TO_DATE's data when the function goes, also when this fails.
int register_functions(sqlite3 *db) {
    int rc = sqlite3_create_function_v2(db, "TO_DATE", 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC, new KnownDateFormat,
                                        to_date_function, nullptr, nullptr, free_known_format);
    if (rc != SQLITE_OK) return rc;
    return sqlite3_create_function(db, "ocisub_nextval", 1, SQLITE_UTF8, nullptr, nextval_function, nullptr, nullptr);
}

}  // namespace ocisub
