// bom/bom.h: BOM windows and their lines. A window shows one structure from
// its top line down, each component as the revision its revision rule
// chooses; a line answers its item, revision and occurrence values as
// properties (bl_item_item_id, bl_rev_item_revision_id, bl_quantity,
// bl_sequence_no, bl_line_object, ...). Lines live as long as their window.
#ifndef BOM_BOM_H
#define BOM_BOM_H

#include <tc/tc.h>

TC_C_BEGIN

// A new window with the default revision rule and no top line.
TC_API int BOM_create_window(tag_t *window);
// The window shows the structure of a BOM view revision from its revision down.
TC_API int BOM_set_window_top_line_bvr(tag_t window, tag_t bom_view_revision, tag_t *top_line);
TC_API int BOM_ask_window_top_line(tag_t window, tag_t *top_line);
// The line's children in the order of its structure; the array is released with MEM_free.
TC_API int BOM_line_ask_all_child_lines(tag_t bom_line, int *count, tag_t **children);
// Saves the window's structure; the post-actions of BOMWindow_save run.
TC_API int BOM_save_window(tag_t window);
// Closes the window; its lines are gone with it.
TC_API int BOM_close_window(tag_t window);

TC_C_END

#endif
