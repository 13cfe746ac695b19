// The six ERP transfer handlers of the two first deployments: each is one
// run (transfer_run.cpp) with the table that sets it apart.
#include <epm/epm.h>

#include "class_test.h"
#include "erp_handlers.h"
#include "staging_tables.h"
#include "transfer.h"

using namespace erp_transfer;

// The preference must hold exactly three values, handed to oci_connect in their order; with any
// other count run_transfer returns ERROR_LOGIN_VALUES before a session is opened. The ERP and QZ
// tables share this logon and differ in the tables they write.
static const char LOGIN_PREFERENCE[] = "BQ2_ERP_DB_Login_Info";
static const char WV_LOGIN_PREFERENCE[] = "WV3_ERP_DB_Login_Info";

// The initializers are positional and follow the field order of transfer_handler, so two swapped
// bools would still compile. With a null class test no BOM view is collected, the BOM rows stay
// empty and only item revisions among the targets give part rows.
static const transfer_handler ERP_ITEMS = {"向ERP传递物料 执行开始\n",
                                           "wv_erp_send_items 执行结束\n",
                                           LOGIN_PREFERENCE,
                                           false,
                                           nullptr,
                                           false,
                                           OPERATE_TIME_AS_DATE,
                                           send_to_erp};
// The class test lets sort_targets fill bom_view_set. Collecting those views also adds component
// revisions to revision_set, so this handler sends part rows as well as BOM rows.
static const transfer_handler ERP_BOMS = {"wv_erp_send_boms 执行开始\n",
                                          "wv_erp_send_boms 执行结束\n",
                                          LOGIN_PREFERENCE,
                                          false,
                                          is_bom_view_class,
                                          true,
                                          OPERATE_TIME_AS_TEXT,
                                          send_to_erp};
// Differs from ERP_ITEMS only in its send function, which selects the QZ tables, layouts and row
// types.
static const transfer_handler QZ_ITEMS = {"向ERP传递物料 执行开始\n",
                                          "wv_erp_send_items 执行结束\n",
                                          LOGIN_PREFERENCE,
                                          false,
                                          nullptr,
                                          false,
                                          OPERATE_TIME_AS_DATE,
                                          send_to_qz};
static const transfer_handler QZ_BOMS = {"wv_erp_send_boms 执行开始\n",
                                         "wv_erp_send_boms 执行结束\n",
                                         LOGIN_PREFERENCE,
                                         false,
                                         is_bom_view_class,
                                         true,
                                         OPERATE_TIME_AS_TEXT,
                                         send_to_qz};
// Part rows here need both loads even though no BOM is sent: the property lists compose name and
// spec, and the class-code map serves every type but WV3_CP.
static const transfer_handler WV_ITEMS = {"wv_erp_send_items 执行开始\n",
                                          "wv_erp_send_items 执行结束\n",
                                          WV_LOGIN_PREFERENCE,
                                          true,
                                          nullptr,
                                          true,
                                          OPERATE_TIME_AS_DATE,
                                          send_to_wv};
// The collector behind send_to_wv works on BOM view revisions, hence a different class test from
// the other two BOM tables.
static const transfer_handler WV_BOMS = {"wv_erp_send_boms 执行开始\n", "wv_erp_send_boms 执行结束\n",
                                         WV_LOGIN_PREFERENCE,           true,
                                         is_bom_view_revision_class,    true,
                                         OPERATE_TIME_AS_TEXT,          send_to_wv};

// The result is run_transfer's status. It can be nonzero after a successful commit, because the
// status from sorting the targets is kept.
int erp_send_items_handler(EPM_action_message_t message) {
    return run_transfer(message, ERP_ITEMS);
}
int erp_send_boms_handler(EPM_action_message_t message) {
    return run_transfer(message, ERP_BOMS);
}
int qz_send_items_handler(EPM_action_message_t message) {
    return run_transfer(message, QZ_ITEMS);
}
int qz_send_boms_handler(EPM_action_message_t message) {
    return run_transfer(message, QZ_BOMS);
}

int wv_send_items_handler(EPM_action_message_t message) {
    return run_transfer(message, WV_ITEMS);
}
int wv_send_boms_handler(EPM_action_message_t message) {
    return run_transfer(message, WV_BOMS);
}
