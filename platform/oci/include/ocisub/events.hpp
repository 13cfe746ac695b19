// What the host hears from the database client substitute as it happens:
// logons, statements with their bound values and what they changed,
// commits, rollbacks, logoffs. Texts are UTF-8, as the database holds them;
// a password never appears.
#ifndef OCISUB_EVENTS_HPP
#define OCISUB_EVENTS_HPP

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace ocisub {

// What an INSERT, UPDATE or DELETE that succeeded did to its table, as the
// statement says it: the values it gave columns (an INSERT's column list
// with its one row of VALUES, an UPDATE's SET) and the values it matched
// rows by (the WHERE's "COLUMN = value" conditions, where they are joined
// by AND alone). A value is what the caller bound to the one placeholder
// of the column's expression, before the expression converts it
// (TO_DATE(:2,'...') gives the text bound to :2), or else the expression
// as written ('0' for a literal). Names are as the database knows them:
// upper case unless quoted. The substitute knows no table's key: which of
// the columns name a row is for the host to say.
struct Change {
    enum class Operation { none, insert, update, delete_rows };
    Operation operation = Operation::none;
    std::string table;
    std::vector<std::pair<std::string, std::string>> values;   // column, value, in the statement's order
    std::vector<std::pair<std::string, std::string>> matched;  // column, value, in the statement's order
};

struct Event {
    enum class Kind { logon, statement, commit, rollback, logoff };
    Kind kind = Kind::statement;
    std::string database;  // the connect identifier, as the caller gave it
    std::string user;
    std::string sql;                                         // the statement as the caller prepared it
    std::vector<std::pair<std::string, std::string>> binds;  // placeholder, value ("NULL" for none)
    long rows = 0;                                           // rows changed by a change, rows read by a query
    Change change;      // of a statement; none for a query, a failed statement or any other
    std::string error;  // the Oracle error text when the call failed, else empty
};

// One listener at a time; an empty function stops the events.
void set_event_listener(std::function<void(const Event &)> listener);

}  // namespace ocisub

#endif
