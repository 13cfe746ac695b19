// What a VARCHAR2(n) column takes, as the site's database counts it. An
// Oracle database is made with a character set and a length semantics:
// under BYTE, n counts the bytes of the text in the database's character
// set (a Chinese character takes 3 in AL32UTF8, 2 in ZHS16GBK); under CHAR,
// its characters. A staging database keeps both in its dictionary, and a
// session's column checks count by them, so that a value the site's
// database would refuse is refused here too. Texts are stored as UTF-8
// whatever the character set, so that any SQLite client reads them.
#include <cstring>

#include "ocisub.hpp"

namespace ocisub {

struct NamedCharacterSet {
    const char *name;
    CharacterSet value;
};

static const NamedCharacterSet character_sets[] = {
    {"AL32UTF8", CharacterSet::al32utf8},
    {"UTF8", CharacterSet::utf8},
    {"ZHS16GBK", CharacterSet::zhs16gbk},
};

static const char character_set_list[] = "AL32UTF8, UTF8 or ZHS16GBK";

static const char *character_set_name(CharacterSet set) {
    for (const NamedCharacterSet &c : character_sets)
        if (c.value == set) return c.name;
    return "";
}

static bool read_character_set(const std::string &name, CharacterSet *out) {
    for (const NamedCharacterSet &c : character_sets)
        if (name == c.name) {
            *out = c.value;
            return true;
        }
    return false;
}

static bool read_semantics(const std::string &name, bool *char_semantics) {
    if (name != "BYTE" && name != "CHAR") return false;
    *char_semantics = name == "CHAR";
    return true;
}

bool parse_database_options(const DatabaseOptions &options, DatabaseParameters *out, std::string *error) {
    if (!read_character_set(options.character_set, &out->character_set)) {
        *error = "unknown character set \"" + options.character_set + "\": " + character_set_list;
        return false;
    }
    if (!read_semantics(options.length_semantics, &out->char_semantics)) {
        *error = "unknown length semantics \"" + options.length_semantics + "\": BYTE or CHAR";
        return false;
    }
    if (options.lock_timeout_ms < 0) {
        *error = "the lock timeout is negative";
        return false;
    }
    out->lock_timeout_ms = options.lock_timeout_ms;
    return true;
}

bool valid_database_options(const DatabaseOptions &options, std::string *error) {
    DatabaseParameters ignored;
    return parse_database_options(options, &ignored, error);
}

static bool put_parameter(sqlite3_stmt *insert, const char *name, const std::string &value) {
    sqlite3_bind_text(insert, 1, name, -1, SQLITE_STATIC);
    sqlite3_bind_text(insert, 2, value.c_str(), static_cast<int>(value.size()), SQLITE_TRANSIENT);
    bool done = sqlite3_step(insert) == SQLITE_DONE;
    sqlite3_reset(insert);
    return done;
}

bool store_database_parameters(sqlite3 *db, const DatabaseParameters &parameters, std::string *error) {
    sqlite3_stmt *insert = nullptr;
    if (sqlite3_prepare_v2(db, "INSERT INTO OCISUB_DATABASE_PARAMETERS (PARAMETER, VALUE) VALUES (?1, ?2)", -1, &insert,
                           nullptr) != SQLITE_OK) {
        *error = sqlite3_errmsg(db);
        return false;
    }
    bool done = put_parameter(insert, "NLS_CHARACTERSET", character_set_name(parameters.character_set)) &&
                put_parameter(insert, "NLS_LENGTH_SEMANTICS", parameters.char_semantics ? "CHAR" : "BYTE") &&
                put_parameter(insert, "LOCK_TIMEOUT_MS", std::to_string(parameters.lock_timeout_ms));
    if (!done) *error = std::string("database parameters: ") + sqlite3_errmsg(db);
    sqlite3_finalize(insert);
    return done;
}

static bool read_milliseconds(const std::string &value, int *out) {
    if (value.empty() || value.size() > 9 || value.find_first_not_of("0123456789") != std::string::npos) return false;
    *out = std::stoi(value);
    return true;
}

static bool read_parameter(const std::string &name, const std::string &value, DatabaseParameters *out,
                           std::string *error) {
    bool known = true;
    if (name == "NLS_CHARACTERSET")
        known = read_character_set(value, &out->character_set);
    else if (name == "NLS_LENGTH_SEMANTICS")
        known = read_semantics(value, &out->char_semantics);
    else if (name == "LOCK_TIMEOUT_MS")
        known = read_milliseconds(value, &out->lock_timeout_ms);
    if (!known) *error = "the database parameter " + name + " has the unknown value \"" + value + "\"";
    return known;
}

// A database without the parameters table predates it and keeps the
// defaults; other parameters are left to later versions.
bool read_database_parameters(sqlite3 *db, DatabaseParameters *out, std::string *error) {
    *out = DatabaseParameters();
    sqlite3_stmt *select = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT PARAMETER, VALUE FROM OCISUB_DATABASE_PARAMETERS", -1, &select, nullptr) !=
        SQLITE_OK) {
        if (std::strncmp(sqlite3_errmsg(db), "no such table", 13) == 0) return true;
        *error = sqlite3_errmsg(db);
        return false;
    }
    bool ok = true;
    int rc = SQLITE_DONE;
    while (ok && (rc = sqlite3_step(select)) == SQLITE_ROW) {
        const unsigned char *name = sqlite3_column_text(select, 0);
        const unsigned char *value = sqlite3_column_text(select, 1);
        if (name && value)
            ok =
                read_parameter(reinterpret_cast<const char *>(name), reinterpret_cast<const char *>(value), out, error);
    }
    if (ok && rc != SQLITE_DONE) {
        *error = sqlite3_errmsg(db);
        ok = false;
    }
    sqlite3_finalize(select);
    return ok;
}

// The length of a UTF-8 text as the database counts it.
static long database_length(ColumnRules &rules, const unsigned char *text, int bytes) {
    long n = 0;
    if (rules.parameters.char_semantics) {
        for (int i = 0; i < bytes; ++i) n += (text[i] & 0xc0) != 0x80;
        return n;
    }
    switch (rules.parameters.character_set) {
    case CharacterSet::al32utf8: return bytes;
    case CharacterSet::utf8:  // a character beyond the first plane takes two 3-byte halves
        for (int i = 0; i < bytes; ++i) n += text[i] >= 0xf0 ? 2 : 0;
        return bytes + n;
    case CharacterSet::zhs16gbk: {
        // What GBK cannot hold becomes one "?", as the database's
        // conversion would make it.
        if (is_ascii(reinterpret_cast<const char *>(text), static_cast<size_t>(bytes))) return bytes;
        to_client(rules.codec, reinterpret_cast<const char *>(text), static_cast<size_t>(bytes), &rules.scratch);
        return static_cast<long>(rules.scratch.size());
    }
    }
    return bytes;
}

// length(X) as the staging schema's column checks call it: a text counted
// as the database counts it. SQLite names only the failing check, Oracle
// also the value's length; the last length taken is that value's, since a
// statement stops at its first failing check.
static void length_function(sqlite3_context *ctx, int, sqlite3_value **argv) {
    auto *rules = static_cast<ColumnRules *>(sqlite3_user_data(ctx));
    switch (sqlite3_value_type(argv[0])) {
    case SQLITE_NULL: sqlite3_result_null(ctx); return;
    case SQLITE_TEXT: {
        int bytes = sqlite3_value_bytes(argv[0]);
        bool counted = !rules->parameters.char_semantics && rules->parameters.character_set == CharacterSet::al32utf8;
        rules->last_length = counted ? bytes : database_length(*rules, sqlite3_value_text(argv[0]), bytes);
        break;
    }
    default: rules->last_length = sqlite3_value_bytes(argv[0]); break;
    }
    sqlite3_result_int64(ctx, rules->last_length);
}

// LENGTH in a statement counts characters, as Oracle's does (and as
// SQLite's own length() counts a text).
static void char_length_function(sqlite3_context *ctx, int, sqlite3_value **argv) {
    if (sqlite3_value_type(argv[0]) != SQLITE_TEXT) {
        if (sqlite3_value_type(argv[0]) == SQLITE_NULL)
            sqlite3_result_null(ctx);
        else
            sqlite3_result_int(ctx, sqlite3_value_bytes(argv[0]));
        return;
    }
    const unsigned char *text = sqlite3_value_text(argv[0]);
    int bytes = sqlite3_value_bytes(argv[0]);
    long n = 0;
    for (int i = 0; i < bytes; ++i) n += (text[i] & 0xc0) != 0x80;
    sqlite3_result_int64(ctx, n);
}

static void free_rules(void *rules) {
    delete static_cast<ColumnRules *>(rules);
}

// A session's length() takes the place of SQLite's: the checks of the
// schema call it by that name, which keeps the file as any SQLite client
// writes it (held there to the character count of SQLite's own length()).
int install_column_rules(sqlite3 *db, const DatabaseParameters &parameters, ColumnRules **out) {
    auto rules = std::make_unique<ColumnRules>();
    rules->parameters = parameters;
    if (parameters.character_set == CharacterSet::zhs16gbk && !open_codec(&rules->codec)) return SQLITE_ERROR;
    const int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS;
    int rc =
        sqlite3_create_function(db, "ocisub_char_length", 1, flags, nullptr, char_length_function, nullptr, nullptr);
    if (rc != SQLITE_OK) return rc;
    *out = rules.get();
    // SQLite frees the rules when the function goes, also when this fails.
    return sqlite3_create_function_v2(db, "length", 1, flags, rules.release(), length_function, nullptr, nullptr,
                                      free_rules);
}

}  // namespace ocisub
