// What the host hears from the database client substitute as it happens:
// logons, statements with their bound values, commits, rollbacks, logoffs.
// Texts are UTF-8, as the database holds them; a password never appears.
#ifndef OCISUB_EVENTS_HPP
#define OCISUB_EVENTS_HPP

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace ocisub {

struct Event {
    enum class Kind { logon, statement, commit, rollback, logoff };
    Kind kind = Kind::statement;
    std::string database;  // the connect identifier, as the caller gave it
    std::string user;
    std::string sql;       // the statement as the caller prepared it
    std::vector<std::pair<std::string, std::string>> binds;  // placeholder, value ("NULL" for none)
    long rows = 0;         // rows changed by a change, rows read by a query
    std::string error;     // the Oracle error text when the call failed, else empty
};

// One listener at a time; an empty function stops the events.
void set_event_listener(std::function<void(const Event &)> listener);

}  // namespace ocisub

#endif
