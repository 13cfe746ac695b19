// qry/qry.h: saved queries, found by name and run with entry values.
#ifndef QRY_QRY_H
#define QRY_QRY_H

#include <tc/tc.h>

TC_C_BEGIN

// NULLTAG, and no error, when the site has no query of that name.
TC_API int QRY_find(const char *query_name, tag_t *query);
// Runs the query with the entries named and their values; the objects
// found are released with MEM_free.
TC_API int QRY_execute(tag_t query, int n_entries, char **entries, char **values, int *n_found, tag_t **found);

TC_C_END

#endif
