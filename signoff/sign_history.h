// The sign-off history of a running workflow and the site's mapping from
// task names to master-form properties: three process-wide tables that one
// run of the sign-off form handler fills and empties again. Runs of that
// handler must not overlap within a server process; nothing else touches
// the tables.
//
// Limits, chosen so that nothing is ever written past a table or a field:
// - a mapping token is copied to at most 511 bytes, never cutting a
//   double-byte character in two;
// - a mapping entry whose task or property name is longer than 127 bytes is
//   refused (a cut property name could name another property), and so is
//   every entry beyond the 64th; each refusal is logged;
// - a record beyond the 64th is dropped and logged; a record's texts longer
//   than 127 bytes are cut at a character boundary;
// - the summary text is cut at 2047 bytes.
#ifndef SIGNOFF_SIGN_HISTORY_H
#define SIGNOFF_SIGN_HISTORY_H

#include <tc/tc.h>

#define SIGN_TABLE_CAPACITY 64
#define SIGN_FIELD_SIZE 128  // 127 bytes and the terminating zero
#define SIGN_TOKEN_SIZE 512  // 511 bytes and the terminating zero
#define SIGN_SUMMARY_SIZE 2048

// The preparation task of the sites' workflow templates.
#define SIGN_PREPARATION_TASK "编制"
// The task name under which the owner of a review's sign-off task is recorded.
#define SIGN_APPLICANT "申请人"

// Who signed off which task, and when (formatted with the run's format).
struct flownode {
    char taskname[SIGN_FIELD_SIZE];
    char username[SIGN_FIELD_SIZE];
    char timeinfo[SIGN_FIELD_SIZE];
};

// Which task's value goes into which master-form property.
struct signmapping {
    char taskname[SIGN_FIELD_SIZE];
    char propertyname[SIGN_FIELD_SIZE];
};

extern flownode flownode_s[SIGN_TABLE_CAPACITY];
extern int flownodescount;
extern signmapping userinfo_s[SIGN_TABLE_CAPACITY];
extern int userinfoscount;
extern signmapping timeinfo_s[SIGN_TABLE_CAPACITY];
extern int timeinfoscount;

enum sign_mapping_table { SIGN_USER_NAMES, SIGN_DATES };

// What the deployments' histories differ in: the line logged after a
// decision date and after the preparer's date is formatted, each a format
// of the one formatted text.
struct sign_history_lines {
    const char *decision_date;
    const char *preparer_date;
};

// Adds the entries of "task=property;task=property" to userinfo_s or timeinfo_s.
void parse_sign_mapping(const char *value, sign_mapping_table table);

// Appends the records of one direct sub-task of the root task. A failure that
// leaves a record without its signer ends the task's collection; its status
// is returned and the records appended before it stay.
int collect_task_signoffs(tag_t task_node, char summary[SIGN_SUMMARY_SIZE], const char *format,
                          const sign_history_lines &lines);

// Appends the one record of a run inside the preparation task `task_name`:
// the logged-in user and the task's last modification date.
void collect_preparer(tag_t current_task, const char *task_name, char summary[SIGN_SUMMARY_SIZE], const char *format,
                      const sign_history_lines &lines);

// Empties the three tables, as every run of the handler ends.
void clear_sign_tables(void);

#endif
