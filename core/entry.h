// The library entry that every deliverable's exported entry function calls:
// it registers the site's exits (site.h), which later register everything
// else (registration.h).
#ifndef CORE_ENTRY_H
#define CORE_ENTRY_H

// The library entry: banner in the system log, then the site's exits in
// order. Returns the status of the last exit registration.
int register_custom_exits(void);

#endif
