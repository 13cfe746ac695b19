// The third deployment's post-actions: the customer-code check after a
// project item is created, the copy of the tooling lists into the master
// form, and the classification report after a BOM window is saved. Each
// runs inside the server's operation; a failed platform call is reported
// and the action goes on with what it has.
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include <bom/bom.h>
#include <ics/ics.h>
#include <qry/qry.h>
#include <tc/emh.h>
#include <tc/tc.h>
#include <tccore/aom.h>
#include <tccore/aom_prop.h>
#include <tccore/item.h>

#include "dn_extensions.h"
#include "preferences.h"
#include "tc_log.h"
#include "text_split.h"

static const char UNIT[] = "pq_custom";

// ---- the customer-code check -----------------------------------------------------------

static const char PROJECT_TYPE[] = "PQ3_XXM";
static const char CUSTOMER_CODES[] = "pq3_khdh";
static const char CODE_QUERY[] = "KHDH-TO-XM";
static const char CODE_QUERY_ENTRY[] = "客户代号";
static const int DUPLICATE_CODE_ERROR = 919120;
static const int CREATION_REFUSED = 48005;

// The hits of one code's query that are other projects, one line each. The
// code goes to the query whole: a code cut short could match another
// project's code that begins alike. Returns the query's status.
static int add_conflicts(tag_t query, const char *code, const char *item_id, std::string &conflicts) {
    std::string entry = CODE_QUERY_ENTRY;
    std::string value = code;
    char *entries[] = {&entry[0]};
    char *values[] = {&value[0]};
    std::printf("执行查询[%s][%s]\n", entry.c_str(), value.c_str());
    int hit_count = 0;
    tag_t *hits = nullptr;
    int ifail = QRY_execute(query, 1, entries, values, &hit_count, &hits);
    REPORT_ITK_FAILURE(ifail, " ifail = QRY_execute(query, 1, entries, values, &hit_count, &hits)\n");
    std::printf("执行查询结果[%d]\n", ifail);
    if (ifail != ITK_ok) {
        char *error_text = nullptr;
        EMH_ask_error_text(ifail, &error_text);
        std::printf("查询异常 : \"%d\",\"%s\"\n", ifail, error_text ? error_text : "");
        if (error_text) MEM_free(error_text);
        if (hits) MEM_free(hits);
        return ifail;
    }
    for (int i = 0; i < hit_count; ++i) {
        char hit_id[ITEM_id_size_c + 1] = "";
        int id_fail = ITEM_ask_id(hits[i], hit_id);
        REPORT_ITK_FAILURE(id_fail, " ifail = ITEM_ask_id(hits[i], hit_id)\n");
        if (std::strcmp(hit_id, item_id) == 0) continue;
        char *object_string = nullptr;
        int string_fail = AOM_ask_value_string(hits[i], "object_string", &object_string);
        REPORT_ITK_FAILURE(string_fail, " ifail = AOM_ask_value_string(hits[i], \"object_string\", &object_string)\n");
        // Without its display string the project is named by its id.
        conflicts += std::string("项目代号[") + code + "]" + "已经存在于项目[" +
                     (object_string ? object_string : hit_id) + "]客户代号中\n";
        if (object_string) MEM_free(object_string);
    }
    if (hits) MEM_free(hits);
    return ITK_ok;
}

// Arguments of ITEM_create: item id, name, type name, revision id, then
// where the new item's tag is.
int PQ3_create_item_post(METHOD_message_t *message, va_list args) {
    va_list copy;
    va_copy(copy, args);
    const char *item_id = va_arg(copy, const char *);
    va_arg(copy, const char *);
    const char *type_name = va_arg(copy, const char *);
    va_arg(copy, const char *);
    tag_t *new_item = va_arg(copy, tag_t *);
    va_end(copy);

    std::printf("get into post method ====================== \n");
    tag_t item = new_item ? *new_item : NULLTAG;
    if (item == NULLTAG || !type_name || std::strcmp(type_name, PROJECT_TYPE) != 0) return ITK_ok;

    tag_t query = NULLTAG;
    int ifail = QRY_find(CODE_QUERY, &query);
    REPORT_ITK_FAILURE(ifail, " ifail = QRY_find(query_name, &query)\n");
    if (query == NULLTAG) {
        std::printf("没找到 [%s]查询构建器！\n", CODE_QUERY);
        return ITK_ok;
    }
    std::printf("找到 [%s]查询构建器！\n", CODE_QUERY);

    int code_count = 0;
    char **codes = nullptr;
    ifail = AOM_ask_value_strings(item, CUSTOMER_CODES, &code_count, &codes);
    REPORT_ITK_FAILURE(ifail, " ifail = AOM_ask_value_strings(new_item, \"pq3_khdh\", &code_count, &codes)\n");

    // A query that fails after conflicts were found does not let the
    // duplicates in: the creation is refused with what was found so far.
    std::string conflicts;
    for (int i = 0; i < code_count; ++i)
        if (add_conflicts(query, codes[i], item_id ? item_id : "", conflicts) != ITK_ok) break;
    if (codes) MEM_free(codes);

    if (conflicts.empty()) return ITK_ok;
    ifail = EMH_store_error_s1(EMH_severity_user_error, DUPLICATE_CODE_ERROR, conflicts.c_str());
    REPORT_ITK_FAILURE(ifail, " ifail = EMH_store_error_s1(EMH_severity_user_error, 919120, message)\n");
    return CREATION_REFUSED;
}

// ---- the tooling lists -----------------------------------------------------------------------

struct tooling_list {
    const char *slot_format;  // the numbered form properties, from 1
    int slots;                // cleared before they are filled
    const char *list_property;
};

static const tooling_list MOLDS = {"pq3_mjt%d", 8, "pq3_mjt"};
static const tooling_list FIXTURES = {"pq3_jjt%d", 12, "pq3_jjt"};

// One write of the form: locked, set and saved on its own.
static void write_slot(tag_t form, const tooling_list &list, int slot, const char *value) {
    char name[32];
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    std::snprintf(name, sizeof name, list.slot_format, slot);
#pragma GCC diagnostic pop
    int ifail = AOM_lock(form);
    REPORT_ITK_FAILURE(ifail, " ifail = AOM_lock(form)\n");
    ifail = AOM_set_value_string(form, name, value);
    REPORT_ITK_FAILURE(ifail, " ifail = AOM_set_value_string(form, prop_name, value)\n");
    ifail = AOM_save(form);
    REPORT_ITK_FAILURE(ifail, " ifail = AOM_save(form)\n");
}

// Arguments of PROP_set_value_tags: the property's tag, the number of
// values and the values.
static int copy_tooling_list(const tooling_list &list, va_list args) {
    va_list copy;
    va_copy(copy, args);
    tag_t prop_tag = va_arg(copy, tag_t);
    int count = va_arg(copy, int);
    const tag_t *values = va_arg(copy, const tag_t *);
    va_end(copy);
    if (count < 0 || !values) count = 0;

    std::printf("set prop \n");
    if (prop_tag == NULLTAG) return ITK_ok;
    tag_t revision = NULLTAG;
    int ifail = PROP_ask_owning_object(prop_tag, &revision);
    REPORT_ITK_FAILURE(ifail, " ifail = PROP_ask_owning_object(prop_tag, &revision)\n");
    int form_count = 0;
    tag_t *forms = nullptr;
    ifail = AOM_ask_value_tags(revision, "IMAN_master_form_rev", &form_count, &forms);
    REPORT_ITK_FAILURE(ifail, " ifail = AOM_ask_value_tags(revision, \"IMAN_master_form_rev\", &form_count, &forms)\n");
    if (form_count < 1) {
        if (forms) MEM_free(forms);
        return ITK_ok;
    }
    tag_t form = forms[0];

    for (int slot = 1; slot <= list.slots; ++slot) write_slot(form, list, slot, "");

    // Slots past the form's last numbered property are tried and reported;
    // the list property takes every value.
    std::vector<std::string> texts;
    for (int j = 0; j < count; ++j) {
        char *object_string = nullptr;
        ifail = AOM_ask_value_string(values[j], "object_string", &object_string);
        REPORT_ITK_FAILURE(ifail, " ifail = AOM_ask_value_string(values[j], \"object_string\", &object_string)\n");
        texts.emplace_back(object_string ? object_string : "");
        write_slot(form, list, j + 1, texts.back().c_str());
        if (object_string) MEM_free(object_string);
    }

    std::vector<const char *> list_values;
    for (const std::string &text : texts) list_values.push_back(text.c_str());
    ifail = AOM_lock(form);
    REPORT_ITK_FAILURE(ifail, " ifail = AOM_lock(form)\n");
    ifail = AOM_set_value_strings(form, list.list_property, count, list_values.data());
    REPORT_ITK_FAILURE(ifail, " ifail = AOM_set_value_strings(form, list_prop, count, values)\n");
    ifail = AOM_save(form);
    REPORT_ITK_FAILURE(ifail, " ifail = AOM_save(form)\n");
    ifail = AOM_refresh(form, false);
    REPORT_ITK_FAILURE(ifail, " ifail = AOM_refresh(form, false)\n");
    MEM_free(forms);
    return ITK_ok;
}

int PQ3_post_prop_set_MJ(METHOD_message_t *message, va_list args) {
    return copy_tooling_list(MOLDS, args);
}

int PQ3_post_prop_set_JJ(METHOD_message_t *message, va_list args) {
    return copy_tooling_list(FIXTURES, args);
}

// ---- the BOM-save report -------------------------------------------------------------------------

static const char SORT_MAPPING_PREFERENCE[] = "PQsortmapping";
static const char RULE_LINE[] = "========================================================\n";

std::vector<sort_mapping_entry> parse_sort_mapping(const std::vector<std::string> &values) {
    std::vector<sort_mapping_entry> entries;
    for (const std::string &value : values) {
        std::vector<std::string> halves = split_text(value, '/');
        if (halves.size() != 2) continue;
        std::vector<std::string> top = split_text(halves[0], '&');
        if (top.size() != 3) continue;
        sort_mapping_entry entry{top[0], top[1], top[2], {}};
        for (const std::string &rule : split_text(halves[1], '|')) {
            std::vector<std::string> fields = split_text(rule, ':');
            if (fields.size() == 4) entry.rules.push_back({fields[0], fields[1], fields[2], fields[3]});
        }
        entries.push_back(entry);
    }
    return entries;
}

// A classification's class id and name; empty when they cannot be read.
struct class_names {
    std::string id, name;
};

static class_names class_of(tag_t classification) {
    tag_t class_tag = NULLTAG;
    int ifail = ICS_ask_class_of_classification_obj(classification, &class_tag);
    REPORT_ITK_FAILURE(ifail, " ifail = ICS_ask_class_of_classification_obj(ico, &class_tag)\n");
    char *class_id = nullptr, *class_name = nullptr;
    ifail = ICS_ask_id_name(class_tag, &class_id, &class_name);
    REPORT_ITK_FAILURE(ifail, " ifail = ICS_ask_id_name(class_tag, &class_id, &class_name)\n");
    class_names names{class_id ? class_id : "", class_name ? class_name : ""};
    if (class_id) MEM_free(class_id);
    if (class_name) MEM_free(class_name);
    return names;
}

// The revision of every line of the structure, a line before its
// children; a line whose revision cannot be read gives NULLTAG. The walk
// keeps its own stack: a structure's depth is the site's data.
static std::vector<tag_t> collect_revisions(tag_t top_line) {
    std::vector<tag_t> revisions;
    std::vector<tag_t> pending = {top_line};
    while (!pending.empty()) {
        tag_t line = pending.back();
        pending.pop_back();
        tag_t revision = NULLTAG;
        int ifail = AOM_ask_value_tag(line, "bl_line_object", &revision);
        REPORT_ITK_FAILURE(ifail, " ifail = AOM_ask_value_tag(line, \"bl_line_object\", &revision)\n");
        revisions.push_back(revision);
        int child_count = 0;
        tag_t *children = nullptr;
        ifail = BOM_line_ask_all_child_lines(line, &child_count, &children);
        REPORT_ITK_FAILURE(ifail, " ifail = BOM_line_ask_all_child_lines(line, &child_count, &children)\n");
        for (int i = child_count - 1; i >= 0; --i) pending.push_back(children[i]);
        if (children) MEM_free(children);
    }
    return revisions;
}

// A revision's classification as the report reads it: asked once per save,
// however many lines show the revision (parts recur across a structure).
struct line_class {
    bool classified = false;
    class_names names;
    std::vector<std::pair<std::string, std::string>> attributes;
};

static line_class read_line_class(tag_t revision) {
    line_class read;
    tag_t classification = NULLTAG;
    int ifail = ICS_ask_classification_object(revision, &classification);
    REPORT_ITK_FAILURE(ifail, " ifail = ICS_ask_classification_object(revisions[i], &ico)\n");
    if (classification == NULLTAG) return read;
    read.classified = true;
    read.names = class_of(classification);
    int count = 0;
    char **attribute_names = nullptr, **attribute_values = nullptr;
    ifail = ICS_ask_attributes_of_classification_obj(classification, &count, &attribute_names, &attribute_values);
    REPORT_ITK_FAILURE(ifail, " ifail = ICS_ask_attributes_of_classification_obj(ico, &count, &names, &values)\n");
    for (int a = 0; a < count; ++a) read.attributes.emplace_back(attribute_names[a], attribute_values[a]);
    if (attribute_names) MEM_free(attribute_names);
    if (attribute_values) MEM_free(attribute_values);
    return read;
}

typedef std::unordered_map<tag_t, line_class> line_classes;

// The attributes of every line below the top whose class one of the
// entry's rules names, once per matching rule.
static void report_matching_lines(const sort_mapping_entry &entry, const std::vector<tag_t> &revisions,
                                  line_classes &known) {
    for (std::size_t r = 1; r < revisions.size(); ++r) {
        auto found = known.find(revisions[r]);
        if (found == known.end()) found = known.emplace(revisions[r], read_line_class(revisions[r])).first;
        const line_class &line = found->second;
        if (!line.classified) continue;
        for (const sort_child_rule &rule : entry.rules) {
            if (rule.class_id != line.names.id || rule.class_name != line.names.name) continue;
            for (std::size_t a = 0; a < line.attributes.size(); ++a)
                std::printf("attr[%zu] name = %s | value =%s \n", a, line.attributes[a].first.c_str(),
                            line.attributes[a].second.c_str());
        }
    }
}

// The top must be a drawing or part revision whose id begins with FD or
// FC; an id that cannot be read skips that test.
static bool top_passes(tag_t revision, std::string &prefix) {
    if (!is_type_or_subtype(revision, "PQ3_ZPTRevision") && !is_type_or_subtype(revision, "PQ3_LJTRevision")) {
        std::printf("类型不匹配 ：PQ3_ZPTRevision ，PQ3_LJTRevision\n ");
        return false;
    }
    char *item_id = nullptr;
    int ifail = AOM_ask_value_string(revision, "item_id", &item_id);
    REPORT_ITK_FAILURE(ifail, " ifail = AOM_ask_value_string(top_rev, \"item_id\", &item_id)\n");
    if (!item_id) return true;
    bool long_enough = std::strlen(item_id) >= 2;
    prefix = gbk_prefix(item_id, 2);
    MEM_free(item_id);
    if (!long_enough || (prefix != "FD" && prefix != "FC")) {
        std::printf("ID 不匹配 ：FD ，FC \n ");
        return false;
    }
    return true;
}

// Argument of BOMWindow_save: the window.
int PQ3_bom_save(METHOD_message_t *message, va_list args) {
    va_list copy;
    va_copy(copy, args);
    tag_t window = va_arg(copy, tag_t);
    va_end(copy);

    std::printf("\n%s进入保存后操作\n%s", RULE_LINE, RULE_LINE);
    std::vector<std::string> values;
    read_site_preference(SORT_MAPPING_PREFERENCE, values);
    std::vector<sort_mapping_entry> entries = parse_sort_mapping(values);
    if (window == NULLTAG) return ITK_ok;

    tag_t top_line = NULLTAG;
    int ifail = BOM_ask_window_top_line(window, &top_line);
    REPORT_ITK_FAILURE(ifail, " ifail = BOM_ask_window_top_line(window, &top_line)\n");
    if (top_line == NULLTAG) return ITK_ok;
    tag_t top_revision = NULLTAG;
    ifail = AOM_ask_value_tag(top_line, "bl_line_object", &top_revision);
    REPORT_ITK_FAILURE(ifail, " ifail = AOM_ask_value_tag(top_line, \"bl_line_object\", &top_rev)\n");
    if (top_revision == NULLTAG) return ITK_ok;

    std::string prefix;
    if (!top_passes(top_revision, prefix)) return ITK_ok;
    tag_t classification = NULLTAG;
    ifail = ICS_ask_classification_object(top_revision, &classification);
    REPORT_ITK_FAILURE(ifail, " ifail = ICS_ask_classification_object(top_rev, &ico)\n");
    if (classification == NULLTAG) {
        std::printf("顶层对象没有发送到分类\n");
        return ITK_ok;
    }
    class_names top_class = class_of(classification);
    std::printf("BOM TOP LINE CLASS ID = %s | NAME = %s \n", top_class.id.c_str(), top_class.name.c_str());

    std::vector<tag_t> revisions = collect_revisions(top_line);
    line_classes known;
    for (const sort_mapping_entry &entry : entries)
        if (entry.prefix == prefix && entry.top_class_name == top_class.name && entry.top_class_id == top_class.id)
            report_matching_lines(entry, revisions, known);

    std::printf("%s结束保存后操作\n%s", RULE_LINE, RULE_LINE);
    return ITK_ok;
}
