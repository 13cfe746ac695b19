// Reading a multi-valued site preference.
#ifndef CORE_PREFERENCES_H
#define CORE_PREFERENCES_H

#include <string>
#include <vector>

// Appends the values of `preference`, looked up at the site scope, to
// `values` (own copies, platform order). Returns the status of restoring the
// caller's search scope; a preference that cannot be read is only reported.
int read_site_preference(const char *preference, std::vector<std::string> &values);

// For guards of access rights: the same read, but the values are appended
// only when every call of it succeeded. When the scope cannot be asked, set
// or put back, or the preference cannot be read, the values could be another
// scope's (a user may define a preference of the same name), so nothing is
// appended and the answer is false.
bool read_site_preference_confined(const char *preference, std::vector<std::string> &values);

#endif
