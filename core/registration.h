// The registration frame that every deliverable's exits call with its own
// tables (site.h): workflow action handlers, user services and object-event
// methods. The library entry that registers the exits is entry.h.
#ifndef CORE_REGISTRATION_H
#define CORE_REGISTRATION_H

// Registers the site's action handlers in order, one console line each.
// Returns the status of the last registration.
int register_action_handlers(void);

// Registers the site's user services in order, one console line each.
// Returns the status of the last registration.
int register_user_services(void);

// The object-event registrations, for a site that hooks events: each table
// in order, each registration attempted whatever the earlier ones returned.
struct property_action_entry;
struct type_action_entry;
struct property_method_entry;

// Adds the post-actions, one find/not find line and one success/faild line
// each. Returns the status of the last addition made, or `status` (that of
// the registrations before) when none was made.
int register_property_actions(const property_action_entry *entries, int count, int status);

// Adds the post-actions with their "regist" lines. Returns the status of the
// last platform call: the last addition, or the last lookup that found nothing.
int register_type_actions(const type_action_entry *entries, int count);

// Registers the base methods. Returns the status of the last registration.
int register_property_methods(const property_method_entry *entries, int count);

#endif
