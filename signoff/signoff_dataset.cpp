// The sign-off dataset handler and the file stamping it relies on. For every
// item revision among the targets the handler reads the configured master
// form properties into a sign data file and hands each drawing, Word and
// Excel dataset of the revision, with that file, to the stamping worker of
// its kind. A worker exports the dataset's file, lets the outside program
// stamp it, and replaces the file inside the same dataset revision.
#include <cstdio>
#include <ctime>
#include <map>
#include <string>
#include <vector>

#include <ae/ae.h>
#include <epm/epm.h>
#include <pom/pom/pom.h>
#include <proc/process.h>
#include <sa/imanfile.h>
#include <tc/tc.h>
#include <tccore/aom.h>
#include <tccore/grm.h>
#include <tccore/item.h>
#include <tccore/tctype.h>
#include <user_exits/user_exits.h>

#include "class_test.h"
#include "handler_args.h"
#include "master_form.h"
#include "platform_paths.h"
#include "platform_time.h"
#include "sign_stamping.h"
#include "signoff_handlers.h"
#include "stamped_copy.h"
#include "tc_log.h"
#include "text_split.h"
#include "workflow_targets.h"

// Turns the handler's SignName arguments into one table of form properties and labels, then walks
// the workflow's targets with it. For an item revision the table's values are read afresh from the
// master form, joined into one text and written under TEMP; that path travels down to
// stamp_dataset, which the three public workers share and which a small constant record adapts to
// the kind. The table is carried from revision to revision. Order matters: arguments before
// targets, values before the data file, the data file before the datasets, with the application
// bypass on around it all.
static const char UNIT[] = "epm_signoff_dataset";

static const workflow_target_calls TARGET_CALLS = {
    " EPM_ask_root_task( msg.task, &root_task )\n",
    " EPM_ask_attachments(root_task, EPM_target_attachment, &occur_of_counts, &taskAttches)\n",
};

// ---- the sign data file -------------------------------------------------------------

// Characters that would send the file elsewhere or that no file name may
// hold become "_"; double-byte characters are kept whole, since a GBK second
// byte may equal "\" or "|".
static std::string file_name_part(const char *item_id) {
    std::string out;
    for (const char *p = item_id; *p; ++p) {
        unsigned char c = static_cast<unsigned char>(*p);
        // A lead byte with nothing after it fails the p[1] test and is handled as a single byte,
        // so the loop does not step past the terminating zero. The inner ++p takes the second
        // byte, which the test for forbidden characters therefore does not see. "A/B" becomes
        // "A_B".
        if (c >= 0x81 && c <= 0xFE && p[1]) {
            out += *p;
            out += *++p;
        } else if (c < 0x20 || std::string("\\/:*?\"<>|").find(*p) != std::string::npos) {
            out += '_';
        } else {
            out += *p;
        }
    }
    return out;
}

static bool ends_with_separator(const std::string &folder) {
    // The empty test must come first, because back() on an empty string is undefined.
    return !folder.empty() && folder.back() == PATH_SEPARATOR;
}

static std::string temp_folder() {
    char value[1024];
    // Any status but PROC_OK gives the empty string, which write_sign_data_file takes as a reason
    // to make no file.
    if (proc_get_env("TEMP", value, sizeof value, nullptr) != PROC_OK) return {};
    return value;
}

// The caller's path is set only on success. The numbers in the name are not padded, and tm counts
// years from 1900 and months from 0: item "A/1" with tm_year 124, tm_mon 2, tm_mday 5 at 7:08:09
// gives A_1-2024-3-5-7-8-9.dat.
int write_sign_data_file(const std::string &content, const char *item_id, std::string &path) {
    std::string temp = temp_folder();
    std::time_t now = std::time(nullptr);
    std::tm local{};
    local_calendar_time(&now, &local);
    char file_path[260];
    int length = std::snprintf(file_path, sizeof file_path, "%s%s%s-%d-%d-%d-%d-%d-%d.dat", temp.c_str(),
                               ends_with_separator(temp) ? "" : std::string(1, PATH_SEPARATOR).c_str(),
                               file_name_part(item_id).c_str(), local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                               local.tm_hour, local.tm_min, local.tm_sec);
    // snprintf returns the length the whole path needs, so 260 or more means the path was cut and
    // would name another file. An empty TEMP is refused as well, since the path would then begin
    // with the bare separator.
    FILE *file = (temp.empty() || length >= static_cast<int>(sizeof file_path)) ? nullptr : std::fopen(file_path, "w");
    if (!file) {
        std::printf("Can not create the temp dat file!\n");
        return -1;
    }
    std::fwrite(content.data(), 1, content.size(), file);
    std::fclose(file);
    path = file_path;
    return 0;
}

// ---- the stamping workers ---------------------------------------------------------------

struct document_kind {
    // The named reference whose file is exported and then replaced; it also goes into the making
    // of the new file's name.
    const char *reference_name;
    const char *program;
    bool drawing;  // drawings print their progress lines
};

static const document_kind DRAWING = {"WV3_ACAD", "acad_signoff.exe", true};
static const document_kind WORD = {"word", "SubstMacros-MSWord.wsf", false};
static const document_kind EXCEL = {"excel", "SubstMacros-MSExcel.wsf", false};

// After the program the stamped copy takes the old file's place; the calls
// of that sequence as this unit's reports name them.
static const replacement_call_texts REPLACEMENT_CALLS = {
    "IMF_import_file(temp_file, new_file_name, SS_BINARY, &new_file_tag, &file_descriptor)",
    "IMF_set_original_file_name(new_file_tag, origin_file_name)",
    "IMF_close_file(file_descriptor)",
    "AOM_save(new_file_tag)",
    "AOM_unlock(new_file_tag)",
    "AOM_lock(spec_dataset_rev)",
    "AE_remove_dataset_named_ref_by_tag(spec_dataset_rev, ref_name, ref_object)",
    "AE_add_dataset_named_ref(spec_dataset_rev, ref_name, AE_PART_OF, new_file_tag)",
    "AOM_save(spec_dataset_rev)",
    "AOM_unlock(spec_dataset_rev)",
};

// Works on the dataset's latest revision throughout. The steps before replace_dataset_file only
// read from the dataset, so a return ahead of it leaves the old file in place. ITK_ok also covers
// a missing drawing reference, a reference of another type and a temporary path that is too long.
static int stamp_dataset(tag_t dataset, const char *data_file, const char *extension, const document_kind &kind) {
    const char *ref_name = kind.reference_name;
    tag_t spec_dataset_rev = NULLTAG;
    RETURN_ITK_FAILURE(AE_ask_dataset_latest_rev(dataset, &spec_dataset_rev),
                       "AE_ask_dataset_latest_rev(dataset, &spec_dataset_rev)");

    AE_reference_type_t reference_type = static_cast<AE_reference_type_t>(0);
    tag_t ref_object = NULLTAG;
    RETURN_ITK_FAILURE(AE_ask_dataset_named_ref(spec_dataset_rev, ref_name, &reference_type, &ref_object),
                       "AE_ask_dataset_named_ref(spec_dataset_rev, ref_name, &reference_type, &ref_object)");
    if (kind.drawing) {
        if (ref_object == NULLTAG) {
            std::printf("\nref_object is NULLTAG\n");
            return ITK_ok;
        }
        std::printf("\reference_type=%d\n", reference_type);
    }
    // Only a file held as part of the dataset is stamped, the same type the replacement gives the
    // new reference. For Word and Excel this is the one test between the lookup and the export.
    if (reference_type != AE_PART_OF) return ITK_ok;
    if (kind.drawing) std::printf("\n3333333\n");

    char pathname[SS_MAXPATHLEN + 1] = "";
    RETURN_ITK_FAILURE(IMF_ask_file_pathname(ref_object, SS_WNT_MACHINE, pathname),
                       "IMF_ask_file_pathname(ref_object, SS_WNT_MACHINE, pathname)");
    // Read while the old file is still referenced, because the replacement needs it for the new
    // file's original name.
    char origin_file_name[IMF_filename_size_c + 1] = "";
    RETURN_ITK_FAILURE(IMF_ask_original_file_name(ref_object, origin_file_name),
                       "IMF_ask_original_file_name(ref_object, origin_file_name)");

    char new_file_name[IMF_filename_size_c + 1] = "";
    // One generated name serves twice: for the exported copy under TEMP and for the file imported
    // from it.
    USER_new_file_name(new_file_name, ref_name, extension, 0);
    char temp_file[256];
    int length =
        std::snprintf(temp_file, sizeof temp_file, "%s%c%s", temp_folder().c_str(), PATH_SEPARATOR, new_file_name);
    // The buffer holds 255 characters and the terminating zero, so a length of 255 passes and 256
    // is refused before anything is exported.
    if (length >= static_cast<int>(sizeof temp_file)) {
        std::printf("\ntemp_file path longer than %d characters, %s not stamped\n",
                    static_cast<int>(sizeof temp_file) - 1, origin_file_name);
        return ITK_ok;
    }
    if (kind.drawing) std::printf("\ntemp_file=%s\n", temp_file);

    RETURN_ITK_FAILURE(IMF_export_file(ref_object, temp_file), "IMF_export_file(ref_object, temp_file)");
    if (kind.drawing) std::printf("\n555555555\n");

    // The program gets the exported copy first and the sign data file second; the null pointer
    // ends the list. The export has to come before this, as the program works on that copy.
    const char *const command[] = {kind.program, temp_file, data_file, nullptr};
    run_stamping_program(command);
    return replace_dataset_file(spec_dataset_rev, ref_name, ref_object, temp_file, new_file_name, origin_file_name,
                                {&REPLACEMENT_CALLS, TWO_LINE_REPORT, UNIT, __LINE__});
}

int stamp_drawing_dataset(tag_t dataset, const char *data_file) {
    return stamp_dataset(dataset, data_file, "dwg", DRAWING);
}

// The caller passes the extension because one kind record covers two dataset types, "doc" and
// "docx"; the Excel worker does the same for "xls" and "xlsx".
int stamp_word_dataset(tag_t dataset, const char *data_file, const char *extension) {
    return stamp_dataset(dataset, data_file, extension, WORD);
}

int stamp_excel_dataset(tag_t dataset, const char *data_file, const char *extension) {
    return stamp_dataset(dataset, data_file, extension, EXCEL);
}

// ---- the handler ---------------------------------------------------------------------------

struct sign_field {
    std::string label;
    // Empty until read_sign_fields fills it, and overwritten for each further revision.
    std::string value;
};

// Keyed by form property, in byte order; the first definition of a key wins.
typedef std::map<std::string, sign_field> sign_field_table;

// Reads "property=label;property=label". A piece without a second part is skipped, and emplace
// leaves an existing key alone: "a=X;b=Y;a=Z" gives a the label X and b the label Y.
static void add_sign_fields(const char *value, sign_field_table &fields) {
    for (const std::string &piece : split_text(value, ';')) {
        std::vector<std::string> parts = split_text(piece, '=');
        if (parts.size() < 2) continue;
        fields.emplace(parts[0], sign_field{parts[1], ""});
    }
}

// Only labels and values are written, in the order of the property names rather than of the
// arguments. Property a with label X and value 1, then b with Y and 2, give "X=1|Y=2|".
static std::string sign_data_content(const sign_field_table &fields) {
    std::string content;
    for (const auto &field : fields) content += field.second.label + "=" + field.second.value + "|";
    return content;
}

static void read_sign_fields(tag_t master_form, sign_field_table &fields) {
    for (auto it = fields.begin(); it != fields.end(); ++it) {
        char *value = nullptr;
        int ifail = AOM_ask_value_string(master_form, it->first.c_str(), &value);
        REPORT_ITK_FAILURE(ifail, " AOM_ask_value_string( master_form, it->first.c_str(), &value)\n");
        // The assignment is made even when no text came back, since the table still holds the
        // previous revision's values and one of them would otherwise be stamped into this
        // revision's files.
        it->second.value = value ? value : "";
        if (value) MEM_free(value);
    }
}

static void stamp_one_dataset(tag_t dataset, const char *data_file) {
    char *dataset_type = nullptr;
    int ifail = AOM_ask_value_string(dataset, "object_type", &dataset_type);
    REPORT_ITK_FAILURE(ifail, " AOM_ask_value_string(secondary_objects[j], \"object_type\", &dataset_type)\n");
    if (ifail != ITK_ok || !dataset_type) return;
    // Copied so that the server's string can be freed once, ahead of the branches.
    std::string type = dataset_type;
    MEM_free(dataset_type);
    // The type names are compared exactly, and a dataset of any other type is left alone. The
    // worker's status is not passed on, so the caller's loop goes on with the next dataset.
    if (type == "WV3_DWG")
        stamp_drawing_dataset(dataset, data_file);
    else if (type == "MSWord")
        stamp_word_dataset(dataset, data_file, "doc");
    else if (type == "MSWordX")
        stamp_word_dataset(dataset, data_file, "docx");
    else if (type == "MSExcel")
        stamp_excel_dataset(dataset, data_file, "xls");
    else if (type == "MSExcelX")
        stamp_excel_dataset(dataset, data_file, "xlsx");
}

// Datasets under IMAN_specification first, then under TC_Attaches, each list in the server's order.
static void stamp_revision_datasets(tag_t itemrevision, const char *data_file) {
    // Each relation carries its own report text, so a failed lookup is logged under the name of
    // the relation concerned.
    static const struct {
        const char *relation;
        const char *call_text;
    } relations[] = {
        {TC_specification_rtype, " GRM_find_relation_type(TC_specification_rtype, &relation_type)\n"},
        {TC_attaches_rtype, " GRM_find_relation_type(TC_attaches_rtype, &relation_type)\n"},
    };
    for (const auto &r : relations) {
        tag_t relation_type = NULLTAG;
        int ifail = GRM_find_relation_type(r.relation, &relation_type);
        REPORT_ITK_FAILURE(ifail, r.call_text);
        // Without the relation type the list would hold every relation's objects.
        if (ifail != ITK_ok) continue;
        int ds_count = 0;
        tag_t *secondary_objects = nullptr;
        ifail = GRM_list_secondary_objects_only(itemrevision, relation_type, &ds_count, &secondary_objects);
        REPORT_ITK_FAILURE(
            ifail, " GRM_list_secondary_objects_only(itemrevision, relation_type, &ds_count, &secondary_objects)\n");
        for (int j = 0; j < ds_count; ++j) stamp_one_dataset(secondary_objects[j], data_file);
        if (secondary_objects) MEM_free(secondary_objects);
    }
}

static void stamp_revision(tag_t itemrevision, sign_field_table &fields) {
    tag_t item = NULLTAG;
    int ifail = ITEM_ask_item_of_rev(itemrevision, &item);
    REPORT_ITK_FAILURE(ifail, " ITEM_ask_item_of_rev( itemrevision, &item)\n");
    // If the item cannot be found the name stays empty and the work goes on; the data file's name
    // then simply starts with the dash before the year.
    char item_id[ITEM_id_size_c + 1] = "";
    if (ifail == ITK_ok) {
        ifail = ITEM_ask_id(item, item_id);
        REPORT_ITK_FAILURE(ifail, " ITEM_ask_id(item, item_id)\n");
    }

    tag_t master_form = find_master_form(itemrevision, UNIT, __LINE__);
    // NULLTAG stands for a missing relation type as well as for a revision without a form. Either
    // way there are no values to stamp, so no data file is written and the datasets stay
    // untouched.
    if (master_form == NULLTAG) {
        log_msg("未找到签名form,继续...");
        return;
    }
    read_sign_fields(master_form, fields);
    std::string content = sign_data_content(fields);
    log_msg("\n info: %s", content.c_str());

    std::string data_file;
    // The stamping programs take the data file's path as an argument, so without the file no
    // dataset of this revision is tried.
    if (write_sign_data_file(content, item_id, data_file) != 0) return;
    log_msg("\n 创建文本文件%s", data_file.c_str());
    stamp_revision_datasets(itemrevision, data_file.c_str());
}

static bool is_item_revision(tag_t target) {
    char type_class[TCTYPE_class_name_size_c + 1] = "";
    ask_target_class_name(target, type_class, " TCTYPE_ask_object_type(taskAttches[count], &type_tag)\n",
                          CLASS_NOT_ASKED, UNIT, __LINE__);
    log_msg("type_class : %s", type_class);
    return is_item_revision_class(type_class);
}

// Returns ITK_ok whatever happened to single revisions or datasets; their failures show up only in
// the reports and the log.
int signoff_dataset_handler(EPM_action_message_t msg) {
    log_msg(BANNER_LINE);
    log_msg("wv_signoff_dataset 开始执行\n");
    log_msg(BANNER_LINE);
    log_msg("参数个数为：%d\n", handler_argument_count(msg));

    // Stays on until the matching call after the loop. A return added between the two would leave
    // the bypass set when the handler ends.
    POM_AM__set_application_bypass(true);

    sign_field_table fields;
    // Other argument names are ignored. Several SignName arguments add to the same table, where
    // the earliest label for a property stays.
    read_handler_arguments(msg, " ifail = ITK_ask_argument_named_value((const char*)arg, &argflag, &argvalue)\n", UNIT,
                           __LINE__, [&](const char *name, const char *value) {
                               if (same_name_ignoring_case(name, "SignName")) add_sign_fields(value, fields);
                           });

    int occur_of_counts = 0;
    tag_t *taskAttches = nullptr;
    ask_workflow_targets(msg.task, &occur_of_counts, &taskAttches, TARGET_CALLS, UNIT, __LINE__);
    log_msg("%d target attachment found", occur_of_counts);

    for (int count = 0; count < occur_of_counts; ++count) {
        log_msg("the %dth work", count);
        // Targets of other classes are passed over. The same table goes to each revision: keys and
        // labels stay, only the values change.
        if (is_item_revision(taskAttches[count])) stamp_revision(taskAttches[count], fields);
    }
    if (taskAttches) MEM_free(taskAttches);

    POM_AM__set_application_bypass(false);

    log_msg(BANNER_LINE);
    log_msg("wv_signoff_dataset 执行结束\n");
    log_msg(BANNER_LINE);
    return ITK_ok;
}
