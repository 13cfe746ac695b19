/*
 * The registration frame that every deliverable's exported entry and exits
 * call with its own table (site.h).
 */
#ifndef CORE_REGISTRATION_H
#define CORE_REGISTRATION_H

/* The library entry: banner in the system log, then the site's exits in
 * order. Returns the status of the last exit registration. */
int register_custom_exits(void);

/* Registers the site's action handlers in order, one console line each.
 * Returns the status of the last registration. */
int register_action_handlers(void);

/* Registers the site's user services in order, one console line each.
 * Returns the status of the last registration. */
int register_user_services(void);

#endif
