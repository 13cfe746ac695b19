// The master form of a target revision, as both sign-off handlers find it.
#ifndef SIGNOFF_MASTER_FORM_H
#define SIGNOFF_MASTER_FORM_H

#include <unidefs.h>

// The first object under the revision's master-form relation; NULLTAG when
// there is none. A failed query is reported under the caller's unit and
// line.
tag_t find_master_form(tag_t revision, const char *unit, int line);

#endif
