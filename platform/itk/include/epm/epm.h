// epm/epm.h: workflows: action handlers, tasks, attachments, sign-offs.
#ifndef EPM_EPM_H
#define EPM_EPM_H

#include <tc/tc.h>

// Declares how a library hooks handlers into workflows and reads the tasks, attachments and
// sign-offs they act on. A handler registered by name receives an EPM_action_message_t by value,
// and its task tag is the starting point for the queries: EPM_ask_root_task leads to the root,
// whose attachments can then be listed by kind.
#define EPM_target_attachment 1
#define EPM_reference_attachment 3
#define EPM_signoff_attachment 4

typedef enum EPM_action_e {
    // Values run on from 1, so EPM_perform_action is 11; a name inserted in between would shift
    // those already compiled into libraries.
    EPM_assign_action = 1,
    EPM_start_action,
    EPM_remove_attachment_action,
    EPM_add_attachment_action,
    EPM_complete_action,
    EPM_skip_action,
    EPM_suspend_action,
    EPM_resume_action,
    EPM_undo_action,
    EPM_abort_action,
    EPM_perform_action
} EPM_action_t;

typedef enum SIGNOFF_TYPE_e { SIGNOFF_GROUPMEMBER = 0, SIGNOFF_RESOURCEPOOL = 1 } SIGNOFF_TYPE_t;

TC_C_BEGIN

typedef struct EPM_action_message_s {
    tag_t task;
    EPM_action_t action;
    int proposed_state;
    tag_t tag;
    TC_argument_list_t *arguments;
    void *data;
} EPM_action_message_t;

typedef int (*EPM_action_handler_t)(EPM_action_message_t message);

TC_API int EPM_register_action_handler(const char *handler_name, const char *handler_description,
                                       EPM_action_handler_t function);
TC_API int EPM_setup_parser(tag_t task);

TC_API int EPM_ask_root_task(tag_t task, tag_t *root_task);
TC_API int EPM_ask_sub_tasks(tag_t task, int *count, tag_t **sub_tasks);
TC_API int EPM_ask_sub_task(tag_t task, const char *name, tag_t *sub_task);
TC_API int EPM_ask_parent_task(tag_t task, tag_t *parent_task);
TC_API int EPM_ask_name(tag_t task, char name[WSO_name_size_c + 1]);
TC_API int EPM_ask_attachments(tag_t task, int attachment_type, int *count, tag_t **attachments);
// The two arrays run in parallel, attachment_types[i] being the kind of attachments[i]; each is
// released with MEM_free.
TC_API int EPM_ask_all_attachments(tag_t task, int *count, tag_t **attachments, int **attachment_types);
// Check member_type before using the tag: SA_ask_groupmember_user takes a group member, not a
// resource pool.
TC_API int EPM_ask_signoff_member(tag_t signoff, tag_t *member, SIGNOFF_TYPE_t *member_type);
TC_API int EPM_ask_responsible_party(tag_t task, tag_t *responsible_party);

TC_C_END

#endif
