/*
 * Reading a multi-valued site preference.
 */
#ifndef CORE_ERP_UTILS_H
#define CORE_ERP_UTILS_H

#include <string>
#include <vector>

/* Appends the values of `preference`, looked up at the site scope, to
 * `values` (own copies, platform order). Returns the status of restoring the
 * caller's search scope; a preference that cannot be read is only reported. */
int read_site_preference(const char *preference, std::vector<std::string> &values);

#endif
