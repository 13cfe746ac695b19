// sa/sa.h: system administration objects: users, persons, groups and the
// memberships that tie them together.
#ifndef SA_SA_H
#define SA_SA_H

#include <tc/tc.h>

// Declares the lookups that lead from the session or a user through a group membership to the user
// and group behind it. Names are written into the caller's buffer, which needs the size constant
// plus one for the terminating zero.
TC_C_BEGIN

TC_API int SA_ask_user_person_name(tag_t user, char person_name[SA_person_name_size_c + 1]);
TC_API int SA_ask_user_identifier(tag_t user, char user_id[SA_user_size_c + 1]);
TC_API int SA_ask_current_groupmember(tag_t *group_member);
TC_API int SA_ask_groupmember_user(tag_t group_member, tag_t *user);
TC_API int SA_ask_groupmember_group(tag_t group_member, tag_t *group);
// One user can have several memberships; the array is released with MEM_free.
TC_API int SA_find_groupmembers_by_user(tag_t user, int *count, tag_t **group_members);
TC_API int SA_ask_group_name(tag_t group, char name[SA_name_size_c + 1]);
TC_API int SA_find_user(const char *user_id, tag_t *user);
TC_API int SA_find_group(const char *group_name, tag_t *group);

TC_C_END

#endif
