// tccore/uom.h: units of measure, the unit an item is counted in.
#ifndef TCCORE_UOM_H
#define TCCORE_UOM_H

#include <tc/tc.h>

TC_C_BEGIN

// The unit's symbol ("kg"), to be released with MEM_free.
TC_API int UOM_ask_symbol(tag_t unit_of_measure, char **symbol);

TC_C_END

#endif
