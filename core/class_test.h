// Which targets the handlers treat as item revisions, by the class name of
// their type.
#ifndef CORE_CLASS_TEST_H
#define CORE_CLASS_TEST_H

// "Revision" or "revision" in the class name, and none of "Master",
// "master", "BOM", "bom", "Bom": revision master forms and BOM view
// revisions are passed over.
bool is_item_revision_class(const char *class_name);

// One of "BOM", "bom", "Bom" in the class name, and none of "Revision",
// "revision", "Master", "master": a BOM view, not its revisions or forms.
bool is_bom_view_class(const char *class_name);

// One of "BOM", "bom", "Bom" and one of "Revision", "revision", and none of
// "Master", "master": a BOM view revision, the one structure of a revision.
bool is_bom_view_revision_class(const char *class_name);

#endif
