// The host's side of the database client substitute: making a staging
// database and telling the client which database a connect identifier
// names. Texts are UTF-8; nothing here throws.
//
// A connect identifier (the third login value of a site, what OCILogon gets
// as its database name) resolves only through register_connect_identifier,
// compared without letter case; an identifier nobody registered fails the
// logon with ORA-12154, as an unknown net service name does on a site.
#ifndef OCISUB_STAGING_HPP
#define OCISUB_STAGING_HPP

#include <string>
#include <vector>

namespace ocisub {

struct Account {
    std::string user;
    std::string password;
};

// Creates the database file at path with the staging schema shipped with
// the project and the given accounts (passwords stored as salted hashes).
// Refuses a path that already holds tables, so no data is ever replaced.
// Returns 0, or -1 with *error saying why.
int create_staging_database(const std::string &path, const std::vector<Account> &accounts,
                            std::string *error);

// Makes identifier name the database at path for every later logon of the
// process; registering it again moves it.
void register_connect_identifier(const std::string &identifier, const std::string &path);

// The path registered for identifier; false when there is none.
bool resolve_connect_identifier(const std::string &identifier, std::string *path);

}  // namespace ocisub

#endif
