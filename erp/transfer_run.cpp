// The ERP transfer run. A run logs on to the staging database, numbers
// itself, sorts the workflow's targets into item revisions and BOM views,
// collects BOM rows (whose walk adds every component revision, bom_rows.cpp)
// and part rows (part_rows.cpp, wv_part_rows.cpp), re-marks the rows the ERP
// side already holds for the same keys, inserts the new ones and commits
// once. The six handlers (transfer_handlers.cpp) differ only in what their
// table says; the collectors only where a target is named. The second
// deployment has rows of its own, composed partly from lists of property
// names that the site keeps in preferences.
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include <epm/epm.h>
#include <tc/emh.h>
#include <tc/tc.h>
#include <tccore/tctype.h>

#include "class_code_map.h"
#include "class_test.h"
#include "handler_args.h"
#include "oci_session.h"
#include "platform_time.h"
#include "preferences.h"
#include "row_collectors.h"
#include "staging_tables.h"
#include "tc_log.h"
#include "transfer.h"
#include "workflow_targets.h"

// The transfer's reports all carry the unit the sites know them by.
static const char UNIT[] = "erp_send_items";

static const workflow_target_calls TARGET_CALLS = {
    " ifail = EPM_ask_root_task(task_tag, &rootTask_tag)\n",
    " ifail = EPM_ask_attachments(rootTask_tag, EPM_target_attachment, &att_cnt, &attachments)\n",
};

namespace erp_transfer {

// ---- the run ---------------------------------------------------------------------------

// The errors a run stores for the workflow; the site's error definitions give their texts.
enum {
    ERROR_LOGIN_VALUES = 919001,  // the login preference does not hold exactly three values
    ERROR_LOGON = 919002,         // the staging database refused the logon
    ERROR_INSERT = 919011,        // an insert failed: nothing of the run was sent
    ERROR_COMMIT = 919012,        // the commit failed: nothing of the run was sent
};

// Rows the ERP side has not taken yet ("0") become "4", rows it took ("2")
// become "3", before the run's own rows for the same key arrive.
static const struct {
    const char *to;
    const char *from;
} REMARKS[] = {{"4", "0"}, {"3", "2"}};

// What one run holds between its steps.
struct transfer_run {
    std::string batch_id;
    std::string run_time;
    tag_set revision_set;
    tag_set bom_view_set;
    class_code_map class_codes;
    wv_property_lists property_lists;
};

// Where a target's rows go, and who collects them.
template <typename BomRow, typename PartRow>
struct transfer_target {
    const char *bom_table;         // receives the BOM rows
    const char *bom_status_table;  // holds the BOM rows that are re-marked
    const staging_layout *bom_layout;
    int parent_field, component_field;
    void (*collect_boms)(transfer_run &run, packed_rows<BomRow> &rows);
    const char *part_table;
    const staging_layout *part_layout;
    const part_key_columns *part_keys;
    int part_number_field, revision_field;
    void (*collect_parts)(const transfer_run &run, packed_rows<PartRow> &rows);
};

static const transfer_target<erp_bom_row, erp_part_row> ERP_TARGET = {
    ERP_BOM_INFO_TABLE,
    ERP_BOM_TABLE,
    &erp_bom_layout,
    BOM_P_NUMBER,
    BOM_PART_NUMBER,
    [](transfer_run &run, packed_rows<erp_bom_row> &rows) {
        collect_erp_bom_rows(run.bom_view_set, run.revision_set, rows, run.batch_id, run.run_time);
    },
    ERP_PART_INFO_TABLE,
    &erp_part_layout,
    &first_part_keys,
    ERP_PART_PART_NAMBER,
    ERP_PART_REVISION,
    [](const transfer_run &run, packed_rows<erp_part_row> &rows) {
        collect_erp_part_rows(run.revision_set, rows, run.batch_id, run.run_time);
    }};

static const transfer_target<qz_bom_row, qz_part_row> QZ_TARGET = {
    QZ_BOM_INFO_TABLE,
    QZ_BOM_TABLE,
    &qz_bom_layout,
    BOM_P_NUMBER,
    BOM_PART_NUMBER,
    [](transfer_run &run, packed_rows<qz_bom_row> &rows) {
        collect_qz_bom_rows(run.bom_view_set, run.revision_set, rows, run.batch_id, run.run_time);
    },
    QZ_PART_INFO_TABLE,
    &qz_part_layout,
    &first_part_keys,
    QZ_PART_PART_NAMBER,
    QZ_PART_REVISION,
    [](const transfer_run &run, packed_rows<qz_part_row> &rows) {
        collect_qz_part_rows(run.revision_set, rows, run.batch_id, run.run_time);
    }};

// The second deployment re-marks its BOM rows in the table it inserts them into.
static const transfer_target<wv_bom_row, wv_part_row> WV_TARGET = {
    BOM_TABLE,
    BOM_TABLE,
    &wv_bom_layout,
    WV_BOM_P_NUMBER,
    WV_BOM_PART_NUMBER,
    [](transfer_run &run, packed_rows<wv_bom_row> &rows) {
        collect_wv_bom_rows(run.bom_view_set, run.revision_set, rows, run.batch_id, run.run_time);
    },
    PART_INFO_TABLE,
    &wv_part_layout,
    &wv_part_keys,
    WV_PART_PART_NUMBER,
    WV_PART_PART_REV,
    [](const transfer_run &run, packed_rows<wv_part_row> &rows) {
        collect_wv_part_rows(run.revision_set, run.class_codes, rows, run.batch_id, run.run_time, run.property_lists);
    }};

// The property-list preferences of the second deployment, read in this
// order right after its login preference.
static const struct {
    const char *preference;
    std::vector<std::string> wv_property_lists::*list;
} PROPERTY_LIST_PREFERENCES[] = {
    {"Cust_ERP_PLM_CP_Name_Props", &wv_property_lists::cp_name},
    {"Cust_ERP_PLM_CP_GG_Props", &wv_property_lists::cp_spec},
    {"Cust_ERP_PLM_BCP_Name_Props", &wv_property_lists::bcp_name},
    {"Cust_ERP_PLM_BCP_GG_Props", &wv_property_lists::bcp_spec},
    {"Cust_ERP_PLM_YCL_NAME_Props", &wv_property_lists::ycl_name},
};

// Every argument's name is logged. A site may set "debug" to "true" or
// "false"; nothing follows from either, nor from any other argument.
static void read_arguments(const EPM_action_message_t &msg) {
    int ifail = EPM_setup_parser(msg.task);
    REPORT_ITK_FAILURE(ifail, " ifail = EPM_setup_parser(task_tag)\n");
    read_handler_arguments(msg, " ifail = ITK_ask_argument_named_value((const char*)arg, &flag, &value)\n", UNIT,
                           __LINE__, [](const char *name, const char *) { log_msg("\n flag:%s", name); });
}

// The batch number is the sequence's next value; "000" when the query
// failed, which has closed the session.
static std::string take_batch_number() {
    std::string batch_id = "000";
    int columns = 0, rows = 0;
    char ***table = nullptr;
    if (next_batch_id(&columns, &rows, &table) != 0) return batch_id;
    log_file_msg("batch_id_sequence: %d row(s)", rows);
    for (char ***row = table; row && *row; ++row)
        if ((*row)[0]) batch_id = (*row)[0];
    oci_free_table(table);
    return batch_id;
}

// Sorts the workflow's targets by the class names of their types and
// returns the run status: that of the last class name asked, or of the
// attachments when there is no target. A target whose class name cannot be
// asked is sorted by the one asked before it.
static int sort_targets(tag_t task_tag, const transfer_handler &handler, transfer_run &run) {
    log_msg("\n 获得流程目标...");
    int att_cnt = 0;
    tag_t *attachments = nullptr;
    int run_status = ask_workflow_targets(task_tag, &att_cnt, &attachments, TARGET_CALLS, UNIT, __LINE__);

    char type_class[TCTYPE_class_name_size_c + 1] = "";
    for (int i = 0; i < att_cnt; ++i) {
        char asked[TCTYPE_class_name_size_c + 1] = "";
        run_status =
            ask_target_class_name(attachments[i], asked, " TCTYPE_ask_object_type(attachments[i], &type_tag)\n",
                                  CLASS_ASKED_ALL_THE_SAME, UNIT, __LINE__);
        if (run_status == ITK_ok) std::memcpy(type_class, asked, sizeof type_class);
        log_msg("type_class : %s%s", type_class, handler.is_bom_target ? "\n" : "");
        if (is_item_revision_class(type_class))
            run.revision_set.insert(attachments[i]);
        else if (handler.is_bom_target && handler.is_bom_target(type_class))
            run.bom_view_set.insert(attachments[i]);
    }
    if (attachments) MEM_free(attachments);
    return run_status;
}

static std::string run_time_now() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    local_calendar_time(&now, &local);
    char text[64];
    std::snprintf(text, sizeof text, "%04d/%02d/%02d %02d:%02d:%02d", local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    return text;
}

// An insert that fails ends the run: the session is closed, which drops
// every row of the run, and no further row is tried.
static bool insert_failed(const char *table_name, const std::string &insert_sql) {
    oci_quit();
    log_msg("提示:插入%s表 失败, %s \n", table_name, insert_sql.c_str());
    EMH_store_error(EMH_severity_error, ERROR_INSERT);
    return false;
}

// First pass: the earlier rows of every parent in the run are re-marked.
template <typename Target, typename Row>
static void remark_parents(const Target &target, const packed_rows<Row> &rows, const std::string &run_time) {
    const std::string update_sql = update_bom_status_statement(target.bom_status_table);
    std::string parent;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        rows.unpack_field(i, target.parent_field, parent);
        for (const auto &remark : REMARKS) {
            log_msg("\nupdateqrySQL: %s", update_sql.c_str());
            if (update_bom_status(target.bom_status_table, remark.to, run_time, parent, remark.from) != 0) oci_quit();
        }
    }
}

// Second pass: each line's rows still at "0" are marked "1", then the line
// is inserted. An insert's text is the same for every row of a table, so it
// is made once and logged for each.
template <typename Target, typename Row>
static bool insert_bom_rows(const Target &target, const packed_rows<Row> &rows, const std::string &run_time) {
    const std::string update_sql = update_bom_line_status_statement(target.bom_status_table);
    const std::string insert_sql = insert_statement(target.bom_table, *target.bom_layout);
    Row row;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        rows.unpack(i, row);
        log_msg("\n  11qrySQL: %s", insert_sql.c_str());
        log_msg("\nupdateqrySQL: %s", update_sql.c_str());
        if (update_bom_line_status(target.bom_status_table, "1", run_time, row.field[target.parent_field], "0",
                                   row.field[target.component_field]) != 0)
            oci_quit();
        log_msg("222222222 \n");
        if (run_insert(insert_sql, *target.bom_layout, row.field) != 0) return insert_failed("BOM_TABLE", insert_sql);
        log_msg("提示:插入BOM_TABLE表 成功, %s \n", insert_sql.c_str());
    }
    return true;
}

template <typename Target, typename Row>
static bool insert_part_rows(const Target &target, const packed_rows<Row> &rows, operate_time_kind operate_time,
                             const std::string &run_time) {
    const std::string insert_sql = insert_statement(target.part_table, *target.part_layout);
    Row row;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        rows.unpack(i, row);
        log_msg("\nqrySQL: %s", insert_sql.c_str());
        for (const auto &remark : REMARKS)
            if (update_part_status(target.part_table, remark.to, run_time, row.field[target.part_number_field],
                                   row.field[target.revision_field], remark.from, operate_time, *target.part_keys) != 0)
                oci_quit();
        if (run_insert(insert_sql, *target.part_layout, row.field) != 0)
            return insert_failed("PART_INFO_TABLE", insert_sql);
    }
    return true;
}

// BOM rows come first: their walk adds the components to the revisions
// whose part rows follow.
template <typename BomRow, typename PartRow>
static bool send_rows(const transfer_target<BomRow, PartRow> &target, const transfer_handler &handler,
                      transfer_run &run) {
    packed_rows<BomRow> bom_rows;
    if (handler.is_bom_target) target.collect_boms(run, bom_rows);
    packed_rows<PartRow> part_rows;
    target.collect_parts(run, part_rows);

    remark_parents(target, bom_rows, run.run_time);
    return insert_bom_rows(target, bom_rows, run.run_time) &&
           insert_part_rows(target, part_rows, handler.part_operate_time, run.run_time);
}

bool send_to_erp(const transfer_handler &handler, transfer_run &run) {
    return send_rows(ERP_TARGET, handler, run);
}
bool send_to_qz(const transfer_handler &handler, transfer_run &run) {
    return send_rows(QZ_TARGET, handler, run);
}
bool send_to_wv(const transfer_handler &handler, transfer_run &run) {
    return send_rows(WV_TARGET, handler, run);
}

int run_transfer(EPM_action_message_t msg, const transfer_handler &handler) {
    log_msg(BANNER_LINE);
    log_msg("%s", handler.start_line);
    log_msg(BANNER_LINE);

    transfer_run run;
    std::vector<std::string> login;
    read_site_preference(handler.login_preference, login);
    if (handler.reads_property_lists)
        for (const auto &p : PROPERTY_LIST_PREFERENCES) read_site_preference(p.preference, run.property_lists.*p.list);
    if (login.size() != 3) {
        EMH_store_error_s1(EMH_severity_information, ERROR_LOGIN_VALUES, handler.login_preference);
        return ERROR_LOGIN_VALUES;
    }
    if (oci_connect(login[0].c_str(), login[1].c_str(), login[2].c_str()) != 0) {
        log_msg("提示:中间数据表访问失败\n");
        EMH_store_error_s1(EMH_severity_information, ERROR_LOGON, "中间数据表访问失败");
        return ERROR_LOGON;
    }
    // Without a task there is nothing to send, but the session is still the run's to close.
    if (msg.task == NULLTAG) {
        oci_quit();
        return ITK_ok;
    }
    read_arguments(msg);

    if (handler.loads_class_codes) load_class_code_map(run.class_codes);

    run.batch_id = take_batch_number();
    int status = sort_targets(msg.task, handler, run);
    run.run_time = run_time_now();

    if (!handler.send(handler, run)) {
        oci_quit();
        return ERROR_INSERT;
    }
    // A commit that fails has sent nothing: the workflow must not go on as if it had.
    if (commit_transaction() != 0) {
        oci_quit();
        EMH_store_error(EMH_severity_error, ERROR_COMMIT);
        status = ERROR_COMMIT;
    }
    oci_quit();
    log_msg(BANNER_LINE);
    log_msg("%s", handler.end_line);
    log_msg(BANNER_LINE);
    if (status != ITK_ok) oci_quit();
    return status;
}

}  // namespace erp_transfer
