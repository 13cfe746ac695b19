// The sign-off form handler: writes who signed off the workflow, and when,
// into the master forms of its target revisions, as the site maps task
// names to form properties in the handler's arguments. The history it
// writes is collected into the tables of sign_history.h (sign_history.cpp).
// Each deployment's handler (signoff_handlers.cpp) runs it with the lines
// its history logs.
//
// The handler never fails the workflow: every failed call is reported and
// the run goes on, and it returns ITK_ok in every case.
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
#include <tccore/tctype.h>
#include <tccore/workspaceobject.h>

#include "class_test.h"
#include "handler_args.h"
#include "master_form.h"
#include "sign_history.h"
#include "signoff_form.h"
#include "tc_log.h"
#include "workflow_targets.h"

static const char UNIT[] = "epm_sign_rev";

#define ARGUMENT_SIZE 1024
#define COMBINED_VALUE_SIZE 600

struct sign_arguments {
    char sign_user_name[ARGUMENT_SIZE];
    char sign_date[ARGUMENT_SIZE];
    char sign_date_format[ARGUMENT_SIZE];
    bool setboth;
};

// The root task and its direct sub-tasks, and the name of the task that runs the handler.
struct run_tasks {
    tag_t root_task;
    int sub_task_count;
    tag_t *sub_tasks;
    char task_name[WSO_name_size_c + 1];
};

// ---- arguments ------------------------------------------------------------------

// An argument without value keeps what the buffer holds. A value that does not
// fit is refused whole: cut, its last entry could name another property.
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

// ---- the history ------------------------------------------------------------------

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

// Inside the preparation task only its preparer is known; anywhere else the
// review tasks under the root hold the sign-offs.
static void collect_history(tag_t current_task, const run_tasks &tasks, const char *format,
                            const sign_history_lines &lines) {
    char summary[SIGN_SUMMARY_SIZE] = "";
    if (std::strcmp(tasks.task_name, SIGN_PREPARATION_TASK) == 0) {
        log_msg("task_name:%s", tasks.task_name);
        collect_preparer(current_task, tasks.task_name, summary, format, lines);
    } else {
        for (int i = 0; i < tasks.sub_task_count; ++i) {
            tag_t cur_task = tasks.sub_tasks[i];
            char task_type[WSO_name_size_c + 1] = "";
            REPORT_ITK_FAILURE(WSOM_ask_object_type(cur_task, task_type),
                               " WSOM_ask_object_type(cur_task,task_type)\n");
            log_msg("current task type = %s\n", task_type);
            collect_task_signoffs(cur_task, summary, format, lines);
        }
    }
    log_msg("sign_info = %s\n", summary);
    log_msg("the node number is %d", flownodescount);
}

// ---- one write, and the three kinds of writes -------------------------------------------

// Every write is a cycle of its own, so a failed lock or set never holds
// back the writes after it.
static void lock_form(tag_t master_form) {
    POM_AM__set_application_bypass(true);
    REPORT_ITK_FAILURE(AOM_lock(master_form), " AOM_lock(master_form)\n");
}

static void save_and_release(tag_t master_form) {
    REPORT_ITK_FAILURE(AOM_save(master_form), " AOM_save( master_form )\n");
    REPORT_ITK_FAILURE(AOM_refresh(master_form, false), " AOM_unlock( master_form )\n");
}

// A date property takes the date read back from the record's text. A text
// that reads as no date leaves the property as it was rather than writing an
// undefined date over it; the failed read is reported.
static void set_parsed_date(tag_t master_form, const char *propertyname, const char *timeinfo) {
    date_t date_value = {};
    int ifail = ITK_string_to_date(timeinfo, &date_value);
    EMH_clear_errors();
    if (ifail != ITK_ok) {
        REPORT_ITK_FAILURE(ifail, " ITK_string_to_date( flownode_s[k].timeinfo, &date_value )\n");
        return;
    }
    // Its status is not looked at.
    AOM_set_value_date(master_form, propertyname, date_value);
}

// A date-typed property gets a date, any other the formatted text.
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

// Writes follow the record order, so the last matching record decides.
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

// Each name property gets "signer/date"; the date mapping is only logged.
// Two fields of at most 127 bytes and the "/" always fit the value.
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

// ---- the targets --------------------------------------------------------------------

static void write_target(tag_t *taskAttches, int count, bool setboth) {
    log_msg("the %dth work", count);
    char type_class[TCTYPE_class_name_size_c + 1] = "";
    ask_target_class_name(taskAttches[count], type_class, " TCTYPE_ask_object_type(taskAttches[count], &type_tag)\n",
                          CLASS_ASKED_ALL_THE_SAME, UNIT, __LINE__);
    log_msg("type_class : %s", type_class);
    if (!is_item_revision_class(type_class)) return;

    log_msg("==================WORKING======================");
    tag_t master_form = find_master_form(taskAttches[count], UNIT, __LINE__);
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

// ---- the run ------------------------------------------------------------------------------

int run_signoff_form(EPM_action_message_t msg, const sign_history_lines &lines) {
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
    collect_history(msg.task, tasks, args.sign_date_format, lines);
    if (msg.task != NULLTAG) write_targets(tasks.root_task, args.setboth);

    // The tables are emptied on every path, so the next run starts afresh.
    EMH_clear_errors();
    if (tasks.sub_tasks) MEM_free(tasks.sub_tasks);
    clear_sign_tables();
    ITK_set_bypass(false);
    std::fputs(BANNER_LINE, stdout);
    std::fputs("hander wv_sign_ir_master 执行完成\n", stdout);
    std::fputs(BANNER_LINE, stdout);
    return ITK_ok;
}
