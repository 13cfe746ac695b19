/*
 * The ERP transfer handlers. Their bodies come with the transfer runs.
 */
#include <tc/tc.h>

#include "erp_handlers.h"

int erp_send_items_handler(EPM_action_message_t message) { return ITK_ok; }
int erp_send_boms_handler(EPM_action_message_t message) { return ITK_ok; }
int qz_send_items_handler(EPM_action_message_t message) { return ITK_ok; }
int qz_send_boms_handler(EPM_action_message_t message) { return ITK_ok; }
int wv_send_items_handler(EPM_action_message_t message) { return ITK_ok; }
int wv_send_boms_handler(EPM_action_message_t message) { return ITK_ok; }
