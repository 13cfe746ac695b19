// The PDF image stamping handler. For every item revision among the targets
// it stamps the revision's PDF datasets under IMAN_specification: the file is
// exported twice into TEMP, insert_pdf.jar draws the site's stamp image onto
// one copy, reading the other, and the stamped copy takes the old file's
// place in the same dataset revision under the old original name, by the
// replacement sequence of the dataset stamping. Program and image lie in the
// bin folder of the installation (tc_root). The handler reads no arguments.
// Each deployment's handler (pdf_handlers.cpp) runs it with the profile that
// says which revisions it stamps.
//
// The sites know this handler's reports under the unit of the ERP transfer
// handlers, erp_send_items, and the reports keep that name.
#include <cstdio>
#include <cstring>
#include <set>
#include <string>

#include <ae/ae.h>
#include <epm/epm.h>
#include <pom/pom/pom.h>
#include <proc/process.h>
#include <sa/imanfile.h>
#include <ss/ss_const.h>
#include <tc/tc.h>
#include <tccore/aom.h>
#include <tccore/grm.h>
#include <tccore/item.h>
#include <tccore/tctype.h>
#include <user_exits/user_exits.h>

#include "class_test.h"
#include "environment.h"
#include "pdf_stamping.h"
#include "platform_paths.h"
#include "stamped_copy.h"
#include "tc_log.h"
#include "workflow_targets.h"

static const char UNIT[] = "erp_send_items";

static const char PDF_TYPE[] = "PDF";
static const char REF_NAME[] = "PDF_Reference";
static const char EXTENSION[] = "pdf";
static const char JAVA[] = "java";
static const char PROGRAM_FILE[] = "insert_pdf.jar";
static const char IMAGE_FILE[] = "wvxe_img.tif";

static const workflow_target_calls TARGET_CALLS = {
    " ifail = EPM_ask_root_task(task_tag, &rootTask_tag)\n",
    " ifail = EPM_ask_attachments(rootTask_tag, EPM_target_attachment, &att_cnt, &attachments)\n",
};

// The longest path the server and the program are handed.
static const std::size_t PATH_LIMIT = 255;

static const replacement_call_texts REPLACEMENT_CALLS = {
    " IMF_import_file(temp_file, new_file_name, SS_BINARY, &new_file_tag, &file_descriptor)\n",
    " IMF_set_original_file_name(new_file_tag, origin_file_name)\n",
    " IMF_close_file(file_descriptor)\n",
    " AOM_save(new_file_tag)\n",
    " AOM_unlock(new_file_tag)\n",
    " AOM_lock(spec_dataset_rev)\n",
    " AE_remove_dataset_named_ref_by_tag(spec_dataset_rev, ref_name, ref_object)\n",
    " AE_add_dataset_named_ref(spec_dataset_rev, ref_name, AE_PART_OF, new_file_tag)\n",
    " AOM_save(spec_dataset_rev)\n",
    " AOM_unlock(spec_dataset_rev)\n",
};

// ---- the paths of one PDF file ------------------------------------------------------

struct pdf_paths {
    std::string temp_file;   // the program's output, imported afterwards
    std::string temp_file2;  // the program's input
    std::string image;
    std::string program;
};

// False, with the line that says why, when the paths cannot be formed; the
// dataset is then passed over before anything is exported or started.
static bool form_paths(const char *new_file_name, const char *origin_file_name, pdf_paths &paths) {
    // A folder set empty counts as not set: the files would land at the
    // root of the file system.
    std::string temp = environment_value("TEMP");
    std::string root = environment_value("tc_root");
    const char *missing = temp.empty() ? "TEMP" : root.empty() ? "tc_root" : nullptr;
    if (missing) {
        std::printf("\n%s is not set, %s not stamped\n", missing, origin_file_name);
        return false;
    }
    std::string bin = root + PATH_SEPARATOR + "bin" + PATH_SEPARATOR;
    paths.temp_file = temp + PATH_SEPARATOR + new_file_name;
    paths.temp_file2 = paths.temp_file + ".pdf";
    paths.image = bin + IMAGE_FILE;
    paths.program = bin + PROGRAM_FILE;
    for (const std::string *path : {&paths.temp_file, &paths.temp_file2, &paths.image, &paths.program}) {
        if (path->size() > PATH_LIMIT) {
            std::printf("\npath longer than %d characters: %s, %s not stamped\n", static_cast<int>(PATH_LIMIT),
                        path->c_str(), origin_file_name);
            return false;
        }
    }
    return true;
}

// ---- stamping one PDF dataset --------------------------------------------------------

// Returns ITK_ok whatever happened: the handler goes on with the next dataset.
static int stamp_pdf_dataset(tag_t dataset) {
    std::printf("insert_pdf \r\n");
    const char *ref_name = REF_NAME;
    tag_t spec_dataset_rev = NULLTAG;
    int ifail = AE_ask_dataset_latest_rev(dataset, &spec_dataset_rev);
    REPORT_ITK_FAILURE(ifail, " AE_ask_dataset_latest_rev(dataset, &spec_dataset_rev)\n");
    if (ifail != ITK_ok) return ITK_ok;

    AE_reference_type_t reference_type = static_cast<AE_reference_type_t>(0);
    tag_t ref_object = NULLTAG;
    ifail = AE_ask_dataset_named_ref(spec_dataset_rev, ref_name, &reference_type, &ref_object);
    REPORT_ITK_FAILURE(ifail, " AE_ask_dataset_named_ref(spec_dataset_rev, ref_name, &reference_type, &ref_object)\n");
    if (ifail != ITK_ok || reference_type != AE_PART_OF) return ITK_ok;

    char pathname[SS_MAXPATHLEN + 1] = "";
    ifail = IMF_ask_file_pathname(ref_object, SS_WNT_MACHINE, pathname);
    REPORT_ITK_FAILURE(ifail, " IMF_ask_file_pathname(ref_object, SS_WNT_MACHINE, pathname)\n");
    char origin_file_name[IMF_filename_size_c + 1] = "";
    ifail = IMF_ask_original_file_name(ref_object, origin_file_name);
    REPORT_ITK_FAILURE(ifail, " IMF_ask_original_file_name(ref_object, origin_file_name)\n");
    // The new file would reach the users without a name.
    if (ifail != ITK_ok) return ITK_ok;

    char new_file_name[IMF_filename_size_c + 1] = "";
    ifail = USER_new_file_name(new_file_name, ref_name, EXTENSION, 0);
    REPORT_ITK_FAILURE(ifail, " USER_new_file_name(new_file_name, ref_name, \"pdf\", 0)\n");
    if (ifail != ITK_ok) return ITK_ok;
    pdf_paths paths;
    if (!form_paths(new_file_name, origin_file_name, paths)) return ITK_ok;

    // Both paths are new names of the server's, so a failed export leaves
    // nothing there: the program then finds no input, or writes the output
    // from the other copy, and the import takes what is there or fails.
    ifail = IMF_export_file(ref_object, paths.temp_file.c_str());
    REPORT_ITK_FAILURE(ifail, " IMF_export_file(ref_object, temp_file)\n");
    ifail = IMF_export_file(ref_object, paths.temp_file2.c_str());
    REPORT_ITK_FAILURE(ifail, " IMF_export_file(ref_object, temp_file2)\n");

    const char *const command[] = {
        JAVA,   "-jar", paths.program.c_str(), paths.temp_file2.c_str(), paths.temp_file.c_str(), paths.image.c_str(),
        nullptr};
    run_stamping_program(command);
    replace_dataset_file(spec_dataset_rev, ref_name, ref_object, paths.temp_file.c_str(), new_file_name,
                         origin_file_name, {&REPLACEMENT_CALLS, FOUR_LINE_REPORT, UNIT, __LINE__});
    return ITK_ok;
}

// ---- the handler ----------------------------------------------------------------------

// Takes the target into the set when it is an item revision. Returns the
// status of asking its class: the class-name query, or the type query when
// that failed already.
static int sort_target(tag_t target, std::set<tag_t> &revisions) {
    char type_class[TCTYPE_class_name_size_c + 1] = "";
    int ifail = ask_target_class_name(target, type_class, " TCTYPE_ask_object_type(attachments[i], &type_tag)\n",
                                      CLASS_NOT_ASKED, UNIT, __LINE__);
    log_msg("type_class : %s \r\n", type_class);
    if (ifail == ITK_ok && is_item_revision_class(type_class)) revisions.insert(target);
    return ifail;
}

// A deployment may stamp only revisions of its own type; a revision whose
// type cannot be asked is not stamped.
static bool revision_is_stamped(tag_t revision, const pdf_stamping_profile &profile) {
    if (!profile.revision_type) return true;
    char rev_type[ITEM_type_size_c + 1] = "";
    int ifail = ITEM_ask_rev_type(revision, rev_type);
    REPORT_ITK_FAILURE(ifail, " ITEM_ask_rev_type(rev_it->first,rev_type)\n");
    return ifail == ITK_ok && std::strcmp(rev_type, profile.revision_type) == 0;
}

static void stamp_revision(tag_t revision, tag_t relation_type) {
    int second_tags_count = 0;
    tag_t *second_tags = nullptr;
    int ifail = GRM_list_secondary_objects_only(revision, relation_type, &second_tags_count, &second_tags);
    REPORT_ITK_FAILURE(
        ifail, " GRM_list_secondary_objects_only(rev_it->first,relation_type,&second_tags_count,&second_tags)\n");
    if (ifail != ITK_ok) second_tags_count = 0;
    for (int i = 0; i < second_tags_count; ++i) {
        char *second_tag_type = nullptr;
        ifail = AOM_ask_value_string(second_tags[i], "object_type", &second_tag_type);
        REPORT_ITK_FAILURE(ifail, " AOM_ask_value_string(second_tags[i],\"object_type\",&second_tag_type)\n");
        if (ifail != ITK_ok || !second_tag_type) {
            if (second_tag_type) MEM_free(second_tag_type);
            continue;
        }
        std::printf(" second_tag_type => %s \r\n", second_tag_type);
        bool pdf = std::strcmp(second_tag_type, PDF_TYPE) == 0;
        MEM_free(second_tag_type);
        if (pdf) stamp_pdf_dataset(second_tags[i]);
    }
    if (second_tags) MEM_free(second_tags);
}

int run_pdf_stamping(EPM_action_message_t msg, const pdf_stamping_profile &profile) {
    POM_AM__set_application_bypass(true);

    int att_cnt = 0;
    tag_t *attachments = nullptr;
    int ifail = ask_workflow_targets(msg.task, &att_cnt, &attachments, TARGET_CALLS, UNIT, __LINE__);

    // Ascending tags, each revision once however often it is a target.
    std::set<tag_t> revisions;
    for (int i = 0; i < att_cnt; ++i) ifail = sort_target(attachments[i], revisions);
    if (attachments) MEM_free(attachments);

    tag_t relation_type = NULLTAG;
    int found = GRM_find_relation_type(TC_specification_rtype, &relation_type);
    REPORT_ITK_FAILURE(found, " GRM_find_relation_type(IMAN_specification_rtype, &relation_type )\n");
    // Without the relation type the lists would hold the datasets of every relation.
    if (found == ITK_ok)
        for (tag_t revision : revisions)
            if (revision_is_stamped(revision, profile)) stamp_revision(revision, relation_type);

    POM_AM__set_application_bypass(false);
    return ifail;
}
