// tccore/aom.h: the application object model: loading, locking, saving and
// releasing objects, and who owns them.
#ifndef TCCORE_AOM_H
#define TCCORE_AOM_H

#include <tc/tc.h>

TC_C_BEGIN

TC_API int AOM_load(tag_t object);
TC_API int AOM_lock(tag_t object);
TC_API int AOM_unlock(tag_t object);
TC_API int AOM_save(tag_t object);
// Drops unsaved changes; with lock false the object is released as well.
TC_API int AOM_refresh(tag_t object, logical lock);
TC_API int AOM_ask_owner(tag_t object, tag_t *owner);

TC_C_END

#include <tccore/aom_prop.h>

#endif
