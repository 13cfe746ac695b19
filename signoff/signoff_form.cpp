/*
 * The sign-off form handler: writes who signed off the workflow, and when,
 * into the master forms of its target revisions, as the site maps task
 * names to form properties in the handler's arguments. First come the
 * history tables and their collection from the workflow's tasks, then the
 * handler that writes them.
 *
 * The handler never fails the workflow: every failed call is reported and
 * the run goes on, and it returns ITK_ok in every case.
 */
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
#include "signoff_handlers.h"
#include "site.h"
#include "tc_log.h"

static const char UNIT[] = "epm_sign_rev";

flownode flownode_s[SIGN_TABLE_CAPACITY];
int flownodescount = 0;
signmapping userinfo_s[SIGN_TABLE_CAPACITY];
int userinfoscount = 0;
signmapping timeinfo_s[SIGN_TABLE_CAPACITY];
int timeinfoscount = 0;

/* Copies at most size - 1 bytes of `source` and ends the copy; a GBK
 * double-byte character that does not fit whole is left out whole. */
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

/* The deliverable's own line after a formatted date: its profile holds the
 * format, which takes the one text. */
static void log_site_line(const char *format, const char *text) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    log_msg(format, text);
#pragma GCC diagnostic pop
}

/* ---- the mapping ------------------------------------------------------------ */

static void log_mapping_entry(sign_mapping_table table, const char *taskname, const char *propertyname) {
    if (table == SIGN_USER_NAMES)
        log_msg("\nuserinfo_s[userinfoscount].taskname=%s,userinfo_s[userinfoscount].propertyname=%s\n", taskname,
                propertyname);
    else
        log_msg("\ntimeinfo_s[timeinfoscount].taskname=%s,timeinfo_s[timeinfoscount].propertyname=%s\n", taskname,
                propertyname);
}

/* The text before the first "=" names the task, the rest the property; a
 * token without "=" takes an entry with empty names, which matches nothing. */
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

/* Tokens as the C runtime's tokenizer makes them: runs of ";" separate, and
 * no token is empty. ";" is never the second byte of a GBK character, so a
 * byte-wise split keeps every character whole. */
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

/* ---- the records of one task ---------------------------------------------- */

/* The task whose sign-offs are recorded for `task_node`, with the name they
 * are recorded under left in cur_task_name; NULLTAG when there is none. */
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

/* Every review task adds the owner of its sign-off task as the applicant,
 * dated by the sign-off task's creation. */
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
    /* Its status is not looked at: no text counts as the empty text. */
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

/* One sign-off; only those of a group member count, whatever their decision.
 * A failure that leaves no signer or no date ends the task's collection. */
static int record_signoff(tag_t signoff, const char *cur_task_name, char summary[SIGN_SUMMARY_SIZE],
                          const char *format) {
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
    log_site_line(site.signoff_timeinfo_format, timeinfo);
    append_summary(summary, {timeinfo, "|"});
    append_record(cur_task_name, person_name, timeinfo);
    MEM_free(timeinfo);
    return ITK_ok;
}

static int record_signoffs(tag_t cur_perform_task, const char *cur_task_name, char summary[SIGN_SUMMARY_SIZE],
                           const char *format) {
    int perform_count = 0;
    tag_t *perform_attaches = nullptr;
    int *attach_type = nullptr;
    REPORT_ITK_FAILURE(EPM_ask_all_attachments(cur_perform_task, &perform_count, &perform_attaches, &attach_type),
                       " EPM_ask_all_attachments(cur_perform_task,&perform_count,&perform_attaches,&attach_type)\n");
    log_msg("EPM_signoff_attachment Counts = %d", perform_count);
    int status = ITK_ok;
    for (int i = 0; i < perform_count && status == ITK_ok; ++i)
        status = record_signoff(perform_attaches[i], cur_task_name, summary, format);
    if (perform_attaches) MEM_free(perform_attaches);
    if (attach_type) MEM_free(attach_type);
    return status;
}

int collect_task_signoffs(tag_t task_node, char summary[SIGN_SUMMARY_SIZE], const char *format) {
    char cur_task_name[WSO_name_size_c + 1] = "";
    tag_t cur_perform_task = find_signoff_task(task_node, cur_task_name);
    if (cur_perform_task != NULLTAG && std::strcmp(cur_task_name, SIGN_PREPARATION_TASK) != 0) {
        int status = record_applicant(cur_perform_task, summary, format);
        if (status == ITK_ok) status = record_signoffs(cur_perform_task, cur_task_name, summary, format);
        if (status != ITK_ok) return status;
    }
    log_msg("output_str=%s", summary);
    return ITK_ok;
}

/* ---- the preparer ------------------------------------------------------------ */

void collect_preparer(tag_t current_task, const char *task_name, char summary[SIGN_SUMMARY_SIZE], const char *format) {
    char *user_name = nullptr;
    tag_t aUserTag = NULLTAG;
    POM_get_user(&user_name, &aUserTag);
    if (user_name) MEM_free(user_name);
    char person_name[SA_person_name_size_c + 1] = "";
    REPORT_ITK_FAILURE(SA_ask_user_person_name(aUserTag, person_name),
                       " SA_ask_user_person_name(aUserTag,person_name)\n");
    append_summary(summary, {task_name, "=", person_name, "|", task_name, "日期="});
    /* Neither status is looked at: a missing date gives the empty text. */
    date_t date = {};
    AOM_ask_value_date(current_task, "last_mod_date", &date);
    char *timeinfo = nullptr;
    DATE_date_to_string(date, format, &timeinfo);
    const char *shown = timeinfo ? timeinfo : "";
    log_site_line(site.preparer_timeinfo_format, shown);
    append_summary(summary, {shown, "|"});
    append_record(task_name, person_name, shown);
    if (timeinfo) MEM_free(timeinfo);
}

void clear_sign_tables(void) {
    flownodescount = 0;
    userinfoscount = 0;
    timeinfoscount = 0;
}

/* ==== the handler ============================================================= */

#define ARGUMENT_SIZE 1024
#define COMBINED_VALUE_SIZE 600

struct sign_arguments {
    char sign_user_name[ARGUMENT_SIZE];
    char sign_date[ARGUMENT_SIZE];
    char sign_date_format[ARGUMENT_SIZE];
    bool setboth;
};

/* The root task and its direct sub-tasks, and the name of the task that runs the handler. */
struct run_tasks {
    tag_t root_task;
    int sub_task_count;
    tag_t *sub_tasks;
    char task_name[WSO_name_size_c + 1];
};

/* ---- arguments ------------------------------------------------------------------ */

/* An argument without value keeps what the buffer holds. A value that does not
 * fit is refused whole: cut, its last entry could name another property. */
static void store_argument(char buffer[ARGUMENT_SIZE], const char *name, const char *value) {
    if (value[0] == '\0') return;
    if (std::strlen(value) >= ARGUMENT_SIZE) {
        log_msg("argument %s ignored, its value is longer than %d characters\n", name, ARGUMENT_SIZE - 1);
        return;
    }
    std::strcpy(buffer, value);
}

static void read_sign_arguments(const EPM_action_message_t &msg, sign_arguments &args) {
    read_handler_arguments(msg, " ifail = ITK_ask_argument_named_value((const char*)arg, &argflag, &argvalue)\n", UNIT,
                           __LINE__, [&](const char *argflag, const char *argvalue) {
                               if (same_name_ignoring_case(argflag, "SignUserName"))
                                   store_argument(args.sign_user_name, argflag, argvalue);
                               else if (same_name_ignoring_case(argflag, "SignDate"))
                                   store_argument(args.sign_date, argflag, argvalue);
                               else if (same_name_ignoring_case(argflag, "SignDateFormat"))
                                   store_argument(args.sign_date_format, argflag, argvalue);
                               else if (same_name_ignoring_case(argflag, "setboth"))
                                   args.setboth = true;
                           });
}

static void parse_mappings(const sign_arguments &args) {
    log_msg("SignUserName : %s\n", args.sign_user_name);
    log_msg("SignDate : %s\n", args.sign_date);
    log_msg("SignDateFormat : %s\n", args.sign_date_format);
    parse_sign_mapping(args.sign_user_name, SIGN_USER_NAMES);
    parse_sign_mapping(args.sign_date, SIGN_DATES);
    log_msg("参数1个数：%d\n", userinfoscount);
    log_msg("参数2个数：%d\n", timeinfoscount);
}

/* ---- the history ------------------------------------------------------------------ */

static void ask_run_tasks(tag_t current_task, run_tasks &tasks) {
    REPORT_ITK_FAILURE(EPM_ask_root_task(current_task, &tasks.root_task),
                       " EPM_ask_root_task( msg.task, &root_task )\n");
    REPORT_ITK_FAILURE(EPM_ask_sub_tasks(tasks.root_task, &tasks.sub_task_count, &tasks.sub_tasks),
                       " EPM_ask_sub_tasks( root_task, &sub_task_count, &sub_tasks)\n");
    char root_task_name[WSO_name_size_c + 1] = "";
    REPORT_ITK_FAILURE(EPM_ask_name(tasks.root_task, root_task_name), " EPM_ask_name( root_task, root_task_name )\n");
    log_msg("root_task_name=%s\n", root_task_name);
    REPORT_ITK_FAILURE(EPM_ask_name(current_task, tasks.task_name), " EPM_ask_name( current_task, task_name )\n");
    log_msg("sub_task_count = %d\n", tasks.sub_task_count);
}

/* Inside the preparation task only its preparer is known; anywhere else the
 * review tasks under the root hold the sign-offs. */
static void collect_history(tag_t current_task, const run_tasks &tasks, const char *format) {
    char summary[SIGN_SUMMARY_SIZE] = "";
    if (std::strcmp(tasks.task_name, SIGN_PREPARATION_TASK) == 0) {
        log_msg("task_name:%s", tasks.task_name);
        collect_preparer(current_task, tasks.task_name, summary, format);
    } else {
        for (int i = 0; i < tasks.sub_task_count; ++i) {
            tag_t cur_task = tasks.sub_tasks[i];
            char task_type[WSO_name_size_c + 1] = "";
            REPORT_ITK_FAILURE(WSOM_ask_object_type(cur_task, task_type),
                               " WSOM_ask_object_type(cur_task,task_type)\n");
            log_msg("current task type = %s\n", task_type);
            collect_task_signoffs(cur_task, summary, format);
        }
    }
    log_msg("sign_info = %s\n", summary);
    log_msg("the node number is %d", flownodescount);
}

/* ---- one write, and the three kinds of writes ------------------------------------------- */

/* Every write is a cycle of its own, so a failed lock or set never holds
 * back the writes after it. */
static void lock_form(tag_t master_form) {
    POM_AM__set_application_bypass(true);
    REPORT_ITK_FAILURE(AOM_lock(master_form), " AOM_lock(master_form)\n");
}

static void save_and_release(tag_t master_form) {
    REPORT_ITK_FAILURE(AOM_save(master_form), " AOM_save( master_form )\n");
    REPORT_ITK_FAILURE(AOM_refresh(master_form, false), " AOM_unlock( master_form )\n");
}

/* A date property takes the date read back from the record's text. A text
 * that reads as no date leaves the property as it was rather than writing an
 * undefined date over it; the failed read is reported. */
static void set_parsed_date(tag_t master_form, const char *propertyname, const char *timeinfo) {
    date_t date_value = {};
    int ifail = ITK_string_to_date(timeinfo, &date_value);
    EMH_clear_errors();
    if (ifail != ITK_ok) {
        REPORT_ITK_FAILURE(ifail, " ITK_string_to_date( flownode_s[k].timeinfo, &date_value )\n");
        return;
    }
    /* Its status is not looked at. */
    AOM_set_value_date(master_form, propertyname, date_value);
}

/* A date-typed property gets a date, any other the formatted text. */
static void set_date_property(tag_t master_form, const char *propertyname, const char *timeinfo) {
    PROP_value_type_t valtype = PROP_untyped;
    char *valtype_n = nullptr;
    int ifail = AOM_ask_value_type(master_form, propertyname, &valtype, &valtype_n);
    REPORT_ITK_FAILURE(ifail, " AOM_ask_value_type( master_form, timeinfo_s[j].propertyname, &valtype, &valtype_n)\n");
    if (ifail == ITK_ok && valtype == PROP_date) {
        set_parsed_date(master_form, propertyname, timeinfo);
    } else {
        REPORT_ITK_FAILURE(AOM_set_value_string(master_form, propertyname, timeinfo),
                           " AOM_set_value_string( master_form, timeinfo_s[j].propertyname, flownode_s[k].timeinfo)\n");
    }
    if (valtype_n) MEM_free(valtype_n);
}

/* Writes follow the record order, so the last matching record decides. */
static void write_names(tag_t master_form) {
    for (int j = 0; j < userinfoscount; ++j)
        for (int k = 0; k < flownodescount; ++k) {
            log_msg("userinfo_s[%d].taskname=%s, flownode_s[%d].taskname=%s, flownode_s[%d].username=%s\n", j,
                    userinfo_s[j].taskname, k, flownode_s[k].taskname, k, flownode_s[k].username);
            if (std::strcmp(userinfo_s[j].taskname, flownode_s[k].taskname) != 0) continue;
            lock_form(master_form);
            log_msg("set prop %s=%s\n", userinfo_s[j].propertyname, flownode_s[k].username);
            REPORT_ITK_FAILURE(
                AOM_set_value_string(master_form, userinfo_s[j].propertyname, flownode_s[k].username),
                " AOM_set_value_string( master_form, userinfo_s[j].propertyname, flownode_s[k].username)\n");
            save_and_release(master_form);
        }
}

static void write_dates(tag_t master_form) {
    for (int j = 0; j < timeinfoscount; ++j)
        for (int k = 0; k < flownodescount; ++k) {
            log_msg("timeinfo_s[%d].taskname=%s, flownode_s[%d].taskname=%s,flownode_s[%d].username=%s\n", j,
                    timeinfo_s[j].taskname, k, flownode_s[k].taskname, k, flownode_s[k].username);
            if (std::strcmp(timeinfo_s[j].taskname, flownode_s[k].taskname) != 0) continue;
            log_msg("set time prop:%s value:%s\n", timeinfo_s[j].propertyname, flownode_s[k].timeinfo);
            lock_form(master_form);
            set_date_property(master_form, timeinfo_s[j].propertyname, flownode_s[k].timeinfo);
            save_and_release(master_form);
        }
}

/* Each name property gets "signer/date"; the date mapping is only logged.
 * Two fields of at most 127 bytes and the "/" always fit the value. */
static void write_combined(tag_t master_form) {
    char propbothvalue[COMBINED_VALUE_SIZE];
    for (int j = 0; j < userinfoscount; ++j)
        for (int k = 0; k < flownodescount; ++k) {
            log_msg("userinfo_s[%d].taskname=%s, flownode_s[%d].taskname=%s, flownode_s[%d].username=%s\n", j,
                    userinfo_s[j].taskname, k, flownode_s[k].taskname, k, flownode_s[k].username);
            if (std::strcmp(userinfo_s[j].taskname, flownode_s[k].taskname) != 0) continue;
            propbothvalue[0] = '\0';
            lock_form(master_form);
            log_msg("set prop %s=%s\n", userinfo_s[j].propertyname, flownode_s[k].username);
            log_msg("set time prop:%s value:%s\n", j < timeinfoscount ? timeinfo_s[j].propertyname : "",
                    flownode_s[k].timeinfo);
            std::snprintf(propbothvalue, sizeof propbothvalue, "%s/%s", flownode_s[k].username, flownode_s[k].timeinfo);
            REPORT_ITK_FAILURE(AOM_set_value_string(master_form, userinfo_s[j].propertyname, propbothvalue),
                               " AOM_set_value_string( master_form, userinfo_s[j].propertyname, propbothvalue)\n");
            save_and_release(master_form);
        }
}

/* ---- the targets -------------------------------------------------------------------- */

/* The first object under the master-form relation; NULLTAG when there is none. */
static tag_t find_master_form(tag_t itemrevision) {
    tag_t master_form_rel_type = NULLTAG;
    int ifail = GRM_find_relation_type(TC_master_form_rtype, &master_form_rel_type);
    REPORT_ITK_FAILURE(ifail, " GRM_find_relation_type( TC_master_form_rtype, &master_form_rel_type )\n");
    /* Without the relation type the list would hold the revision's objects
     * under every relation, and the first of them is no master form. */
    if (ifail != ITK_ok) return NULLTAG;
    int form_count = 0;
    tag_t *form_list = nullptr;
    REPORT_ITK_FAILURE(
        GRM_list_secondary_objects_only(itemrevision, master_form_rel_type, &form_count, &form_list),
        " GRM_list_secondary_objects_only(itemrevision, master_form_rel_type, &form_count, &form_list )\n");
    tag_t master_form = form_count > 0 ? form_list[0] : NULLTAG;
    if (form_list) MEM_free(form_list);
    return master_form;
}

static void write_target(tag_t *taskAttches, int count, bool setboth) {
    log_msg("the %dth work", count);
    tag_t type_tag = NULLTAG;
    REPORT_ITK_FAILURE(TCTYPE_ask_object_type(taskAttches[count], &type_tag),
                       " TCTYPE_ask_object_type(taskAttches[count], &type_tag)\n");
    char type_class[TCTYPE_class_name_size_c + 1] = "";
    REPORT_ITK_FAILURE(TCTYPE_ask_class_name(type_tag, type_class),
                       " ifail = TCTYPE_ask_class_name(type_tag, type_class)\n");
    log_msg("type_class : %s", type_class);
    if (!is_item_revision_class(type_class)) return;

    log_msg("==================WORKING======================");
    tag_t master_form = find_master_form(taskAttches[count]);
    if (master_form == NULLTAG) {
        log_msg("未找到签名form,继续...");
        return;
    }
    log_msg("Begin set properties for name\n");
    REPORT_ITK_FAILURE(AOM_load(master_form), " AOM_load (master_form)\n");
    POM_AM__set_application_bypass(true);
    if (setboth) {
        write_combined(master_form);
    } else {
        write_names(master_form);
        log_msg("Begin set properties for time\n");
        POM_AM__set_application_bypass(true);
        write_dates(master_form);
    }
    log_msg("==================WORK  END====================");
}

static void write_targets(tag_t root_task, bool setboth) {
    int occur_of_counts = 0;
    tag_t *taskAttches = nullptr;
    REPORT_ITK_FAILURE(EPM_ask_attachments(root_task, EPM_target_attachment, &occur_of_counts, &taskAttches),
                       " EPM_ask_attachments(root_task, EPM_target_attachment, &occur_of_counts, &taskAttches)\n");
    log_msg("%d target attachment found", occur_of_counts);
    for (int count = 0; count < occur_of_counts; ++count) write_target(taskAttches, count, setboth);
    log_msg("close bypass...");
    POM_AM__set_application_bypass(false);
    if (taskAttches) MEM_free(taskAttches);
}

/* ---- the run ------------------------------------------------------------------------------ */

int signoff_form_handler(EPM_action_message_t msg) {
    log_msg(BANNER_LINE);
    log_msg("wv_sign_ir_master 开始执行\n");
    log_msg(BANNER_LINE);
    log_msg("参数个数为：%d\n", handler_argument_count(msg));

    sign_arguments args = {};
    read_sign_arguments(msg, args);
    ITK_set_bypass(true);
    parse_mappings(args);

    run_tasks tasks = {};
    ask_run_tasks(msg.task, tasks);
    collect_history(msg.task, tasks, args.sign_date_format);
    if (msg.task != NULLTAG) write_targets(tasks.root_task, args.setboth);

    /* The tables are emptied on every path, so the next run starts afresh. */
    EMH_clear_errors();
    if (tasks.sub_tasks) MEM_free(tasks.sub_tasks);
    clear_sign_tables();
    ITK_set_bypass(false);
    std::fputs(BANNER_LINE, stdout);
    std::fputs("hander wv_sign_ir_master 执行完成\n", stdout);
    std::fputs(BANNER_LINE, stdout);
    return ITK_ok;
}
