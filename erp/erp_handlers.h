// The ERP transfer handlers of the two first deployments.
#ifndef ERP_ERP_HANDLERS_H
#define ERP_ERP_HANDLERS_H

#include <epm/epm.h>

// bqxe_itk: the ERP target and the second target.
int erp_send_items_handler(EPM_action_message_t message);
int erp_send_boms_handler(EPM_action_message_t message);
int qz_send_items_handler(EPM_action_message_t message);
int qz_send_boms_handler(EPM_action_message_t message);

// libwv: its own part and BOM rows.
int wv_send_items_handler(EPM_action_message_t message);
int wv_send_boms_handler(EPM_action_message_t message);

#endif
