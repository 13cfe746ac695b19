// The sign-off history of a running workflow: the three process-wide tables
// of sign_history.h, the site's mapping from task names to master-form
// properties read into them, and the records collected from the workflow's
// tasks. The sign-off form handler (signoff_form.cpp) fills and empties them.
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>

#include <epm/cr.h>
#include <epm/epm.h>
#include <fclasses/tc_date.h>
#include <pom/pom/pom.h>
#include <sa/sa.h>
#include <tc/emh.h>
#include <tccore/aom.h>
#include <tccore/grm.h>
#include <tccore/tctype.h>
#include <tccore/workspaceobject.h>

#include "class_test.h"
#include "handler_args.h"
#include "sign_history.h"
#include "tc_log.h"

static const char UNIT[] = "epm_sign_rev";

flownode flownode_s[SIGN_TABLE_CAPACITY];
int flownodescount = 0;
signmapping userinfo_s[SIGN_TABLE_CAPACITY];
int userinfoscount = 0;
signmapping timeinfo_s[SIGN_TABLE_CAPACITY];
int timeinfoscount = 0;

// Copies at most size - 1 bytes of `source` and ends the copy; a GBK
// double-byte character that does not fit whole is left out whole.
static void copy_cut(char *destination, std::size_t size, const char *source, std::size_t length) {
    std::size_t n = 0;
    while (n < length) {
        bool lead = static_cast<unsigned char>(source[n]) >= 0x81 && n + 1 < length;
        std::size_t width = lead ? 2 : 1;
        if (n + width > size - 1) break;
        n += width;
    }
    std::memcpy(destination, source, n);
    destination[n] = '\0';
}

static void append_summary(char summary[SIGN_SUMMARY_SIZE], std::initializer_list<const char *> pieces) {
    for (const char *piece : pieces) {
        std::size_t used = std::strlen(summary);
        copy_cut(summary + used, SIGN_SUMMARY_SIZE - used, piece, std::strlen(piece));
    }
}

static void append_record(const char *taskname, const char *username, const char *timeinfo) {
    if (flownodescount == SIGN_TABLE_CAPACITY) {
        log_msg("sign-off record dropped, %d records already: %s=%s\n", SIGN_TABLE_CAPACITY, taskname, username);
        return;
    }
    flownode &record = flownode_s[flownodescount++];
    copy_cut(record.taskname, sizeof record.taskname, taskname, std::strlen(taskname));
    copy_cut(record.username, sizeof record.username, username, std::strlen(username));
    copy_cut(record.timeinfo, sizeof record.timeinfo, timeinfo, std::strlen(timeinfo));
}

// The deployment's own line after a formatted date: its format takes the
// one text.
static void log_site_line(const char *format, const char *text) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    log_msg(format, text);
#pragma GCC diagnostic pop
}

// ---- the mapping ------------------------------------------------------------

static void log_mapping_entry(sign_mapping_table table, const char *taskname, const char *propertyname) {
    if (table == SIGN_USER_NAMES)
        log_msg("\nuserinfo_s[userinfoscount].taskname=%s,userinfo_s[userinfoscount].propertyname=%s\n", taskname,
                propertyname);
    else
        log_msg("\ntimeinfo_s[timeinfoscount].taskname=%s,timeinfo_s[timeinfoscount].propertyname=%s\n", taskname,
                propertyname);
}

// The text before the first "=" names the task, the rest the property; a
// token without "=" takes an entry with empty names, which matches nothing.
static void add_mapping_entry(sign_mapping_table table, const char *token) {
    signmapping *entries = table == SIGN_USER_NAMES ? userinfo_s : timeinfo_s;
    int &count = table == SIGN_USER_NAMES ? userinfoscount : timeinfoscount;
    const char *equals = std::strchr(token, '=');
    std::string taskname = equals ? std::string(token, equals) : std::string();
    std::string propertyname = equals ? std::string(equals + 1) : std::string();
    if (equals) log_mapping_entry(table, taskname.c_str(), propertyname.c_str());
    if (count == SIGN_TABLE_CAPACITY) {
        log_msg("mapping entry ignored, %d entries already: %s\n", SIGN_TABLE_CAPACITY, token);
        return;
    }
    if (taskname.size() >= SIGN_FIELD_SIZE || propertyname.size() >= SIGN_FIELD_SIZE) {
        log_msg("mapping entry ignored, a name is longer than %d bytes: %s\n", SIGN_FIELD_SIZE - 1, token);
        return;
    }
    signmapping &entry = entries[count++];
    std::strcpy(entry.taskname, taskname.c_str());
    std::strcpy(entry.propertyname, propertyname.c_str());
}

// Tokens as the C runtime's tokenizer makes them: runs of ";" separate, and
// no token is empty. ";" is never the second byte of a GBK character, so a
// byte-wise split keeps every character whole.
void parse_sign_mapping(const char *value, sign_mapping_table table) {
    const char *at = value;
    while (*at) {
        at += std::strspn(at, ";");
        std::size_t length = std::strcspn(at, ";");
        if (length == 0) break;
        std::string whole(at, length);
        at += length;
        log_msg("token=%s\n", whole.c_str());
        char token[SIGN_TOKEN_SIZE];
        copy_cut(token, sizeof token, whole.c_str(), whole.size());
        add_mapping_entry(table, token);
    }
}

// ---- the records of one task ----------------------------------------------

// The task whose sign-offs are recorded for `task_node`, with the name they
// are recorded under left in cur_task_name; NULLTAG when there is none.
static tag_t find_signoff_task(tag_t task_node, char cur_task_name[WSO_name_size_c + 1]) {
    REPORT_ITK_FAILURE(EPM_ask_name(task_node, cur_task_name), " EPM_ask_name( task_node, cur_task_name )\n");
    log_msg("cur_task_name = %s\n", cur_task_name);
    if (same_name_ignoring_case(cur_task_name, "perform-signoffs")) {
        tag_t tempTask = NULLTAG;
        REPORT_ITK_FAILURE(EPM_ask_parent_task(task_node, &tempTask),
                           " EPM_ask_parent_task( cur_perform_task, &tempTask )\n");
        REPORT_ITK_FAILURE(EPM_ask_name(tempTask, cur_task_name), " EPM_ask_name( tempTask, cur_task_name )\n");
        return task_node;
    }
    if (std::strcmp(cur_task_name, SIGN_PREPARATION_TASK) == 0) return NULLTAG;
    tag_t cur_perform_task = NULLTAG;
    REPORT_ITK_FAILURE(EPM_ask_sub_task(task_node, "perform-signoffs", &cur_perform_task),
                       " EPM_ask_sub_task(task_node, \"perform-signoffs\", &cur_perform_task)\n");
    if (cur_perform_task == NULLTAG) return NULLTAG;
    REPORT_ITK_FAILURE(EPM_ask_name(task_node, cur_task_name), " EPM_ask_name( task_node, cur_task_name )\n");
    log_msg("--------->\t\tcur_task_name = %s\n", cur_task_name);
    return cur_perform_task;
}

// Every review task adds the owner of its sign-off task as the applicant,
// dated by the sign-off task's creation.
static int record_applicant(tag_t cur_perform_task, char summary[SIGN_SUMMARY_SIZE], const char *format) {
    tag_t owner = NULLTAG;
    RETURN_ITK_FAILURE(AOM_ask_owner(cur_perform_task, &owner), "AOM_ask_owner( cur_perform_task, &owner)");
    char person_name[SA_person_name_size_c + 1] = "";
    if (owner != NULLTAG) {
        RETURN_ITK_FAILURE(SA_ask_user_person_name(owner, person_name), "SA_ask_user_person_name(owner, person_name)");
    }
    date_t date = {};
    REPORT_ITK_FAILURE(AOM_ask_value_date(cur_perform_task, "creation_date", &date),
                       " AOM_ask_value_date(cur_perform_task,\"creation_date\", &date)\n");
    // Its status is not looked at: no text counts as the empty text.
    char *d_value = nullptr;
    DATE_date_to_string(date, format, &d_value);
    const char *shown = d_value ? d_value : "";
    log_msg("d_value : %s", shown);
    append_summary(summary, {SIGN_APPLICANT, "=", person_name, "|", "申请人日期=", shown, "|"});
    append_record(SIGN_APPLICANT, person_name, shown);
    log_msg("output_str=%s", summary);
    if (d_value) MEM_free(d_value);
    return ITK_ok;
}

// One sign-off; only those of a group member count, whatever their decision.
// A failure that leaves no signer or no date ends the task's collection.
static int record_signoff(tag_t signoff, const char *cur_task_name, char summary[SIGN_SUMMARY_SIZE], const char *format,
                          const sign_history_lines &lines) {
    tag_t memberTag = NULLTAG;
    SIGNOFF_TYPE_t memberType = SIGNOFF_GROUPMEMBER;
    int member_status = EPM_ask_signoff_member(signoff, &memberTag, &memberType);
    REPORT_ITK_FAILURE(member_status, " EPM_ask_signoff_member(perform_attaches[i], &memberTag, &memberType)\n");
    CR_signoff_decision_t signoff_decision = CR_no_decision;
    char comments[CR_comment_size_c + 1] = "";
    date_t decision_date = {};
    int decision_status = CR_ask_signoff_decision(signoff, &signoff_decision, comments, &decision_date);
    REPORT_ITK_FAILURE(decision_status,
                       " CR_ask_signoff_decision(perform_attaches[i], &signoff_decision, comments, &decision_date)\n");
    if (member_status != ITK_ok || decision_status != ITK_ok) return ITK_ok;
    if (memberType != SIGNOFF_GROUPMEMBER) return ITK_ok;

    log_msg("cur_task_name = %s", cur_task_name);
    tag_t user_tag = NULLTAG;
    RETURN_ITK_FAILURE(SA_ask_groupmember_user(memberTag, &user_tag), "SA_ask_groupmember_user(memberTag, &user_tag)");
    char person_name[SA_person_name_size_c + 1] = "";
    RETURN_ITK_FAILURE(SA_ask_user_person_name(user_tag, person_name),
                       "SA_ask_user_person_name(user_tag, person_name)");
    append_summary(summary, {cur_task_name, "=", person_name, "|", cur_task_name, "日期="});
    char *timeinfo = nullptr;
    RETURN_ITK_FAILURE(DATE_date_to_string(decision_date, format, &timeinfo),
                       "DATE_date_to_string(decision_date,arg3value,&timeinfo)");
    log_site_line(lines.decision_date, timeinfo);
    append_summary(summary, {timeinfo, "|"});
    append_record(cur_task_name, person_name, timeinfo);
    MEM_free(timeinfo);
    return ITK_ok;
}

static int record_signoffs(tag_t cur_perform_task, const char *cur_task_name, char summary[SIGN_SUMMARY_SIZE],
                           const char *format, const sign_history_lines &lines) {
    int perform_count = 0;
    tag_t *perform_attaches = nullptr;
    int *attach_type = nullptr;
    REPORT_ITK_FAILURE(EPM_ask_all_attachments(cur_perform_task, &perform_count, &perform_attaches, &attach_type),
                       " EPM_ask_all_attachments(cur_perform_task,&perform_count,&perform_attaches,&attach_type)\n");
    log_msg("EPM_signoff_attachment Counts = %d", perform_count);
    int status = ITK_ok;
    for (int i = 0; i < perform_count && status == ITK_ok; ++i)
        status = record_signoff(perform_attaches[i], cur_task_name, summary, format, lines);
    if (perform_attaches) MEM_free(perform_attaches);
    if (attach_type) MEM_free(attach_type);
    return status;
}

int collect_task_signoffs(tag_t task_node, char summary[SIGN_SUMMARY_SIZE], const char *format,
                          const sign_history_lines &lines) {
    char cur_task_name[WSO_name_size_c + 1] = "";
    tag_t cur_perform_task = find_signoff_task(task_node, cur_task_name);
    if (cur_perform_task != NULLTAG && std::strcmp(cur_task_name, SIGN_PREPARATION_TASK) != 0) {
        int status = record_applicant(cur_perform_task, summary, format);
        if (status == ITK_ok) status = record_signoffs(cur_perform_task, cur_task_name, summary, format, lines);
        if (status != ITK_ok) return status;
    }
    log_msg("output_str=%s", summary);
    return ITK_ok;
}

// ---- the preparer ------------------------------------------------------------

void collect_preparer(tag_t current_task, const char *task_name, char summary[SIGN_SUMMARY_SIZE], const char *format,
                      const sign_history_lines &lines) {
    char *user_name = nullptr;
    tag_t aUserTag = NULLTAG;
    POM_get_user(&user_name, &aUserTag);
    if (user_name) MEM_free(user_name);
    char person_name[SA_person_name_size_c + 1] = "";
    REPORT_ITK_FAILURE(SA_ask_user_person_name(aUserTag, person_name),
                       " SA_ask_user_person_name(aUserTag,person_name)\n");
    append_summary(summary, {task_name, "=", person_name, "|", task_name, "日期="});
    // Neither status is looked at: a missing date gives the empty text.
    date_t date = {};
    AOM_ask_value_date(current_task, "last_mod_date", &date);
    char *timeinfo = nullptr;
    DATE_date_to_string(date, format, &timeinfo);
    const char *shown = timeinfo ? timeinfo : "";
    log_site_line(lines.preparer_date, shown);
    append_summary(summary, {shown, "|"});
    append_record(task_name, person_name, shown);
    if (timeinfo) MEM_free(timeinfo);
}

void clear_sign_tables(void) {
    flownodescount = 0;
    userinfoscount = 0;
    timeinfoscount = 0;
}
