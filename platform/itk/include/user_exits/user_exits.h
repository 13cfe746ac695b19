// user_exits/user_exits.h: the site-replaceable routines of the server.
#ifndef USER_EXITS_USER_EXITS_H
#define USER_EXITS_USER_EXITS_H

#include <tc/tc.h>

TC_C_BEGIN

// A file name no other file of the volumes has, for a named reference.
TC_API int USER_new_file_name(char new_file_name[IMF_filename_size_c + 1], const char *reference_name,
                              const char *extension, int revision_number);

TC_C_END

#endif
