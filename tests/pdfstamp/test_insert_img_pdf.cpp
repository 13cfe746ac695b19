// The PDF stamping handler as bqxe_itk has it (every target revision is
// stamped), against the server substitute with the real insert_pdf.jar: what
// it stamps and passes over, what it prints and starts, how it leaves the
// dataset when a call fails, and what it returns.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "pdf_readers.hpp"
#include "pdf_site.hpp"

namespace fs = std::filesystem;

namespace pdf_test {
namespace {

// The fixture behind all the tests here. The parameterised classes below derive from it and add
// WithParamInterface, because PdfSite already brings in testing::Test and TestWithParam would
// bring in a second one.
class Handler : public PdfSite {
protected:
    // P1/A with its drawing under IMAN_specification, the one target.
    void one_drawing() {
        part = add_revision("P1");
        drawing = add_pdf(part);
        add_target(part);
    }
    // Both stay NULLTAG until a test or one_drawing sets them, which lets a test check that its
    // set-up really made a dataset.
    tag_t part = NULLTAG, drawing = NULLTAG;
};

// The full successful run: the dataset's new file, the locks, bypass and memory given back, the
// copies left in TEMP, the exact console text and the one program started.
TEST_F(Handler, StampsTheDrawingInPlaceUnderItsOldName) {
    one_drawing();
    EXPECT_EQ(run(), ITK_ok);
    EXPECT_TRUE(stamped(drawing)) << console;
    EXPECT_EQ(tcs::type_name_of(first_file(drawing)), "ImanFile") << "the old file is only taken out";
    EXPECT_EQ(tcs::trace_count("ITEM_ask_rev_type"), 0u) << "every revision is stamped: its type is not asked";
    EXPECT_FALSE(any_object_locked());
    EXPECT_FALSE(tcs::application_bypass());
    EXPECT_EQ(tcs::memory_outstanding().blocks, 0u);

    // Both exported copies stay in TEMP: the program's input and its output.
    std::vector<std::string> copies = temp_files();
    // The input's name is the output's name with ".pdf" added. A name sorts before any longer name
    // that begins with it, so index 0 is the output and index 1 the input.
    ASSERT_EQ(copies.size(), 2u);
    std::string output = temp + "/" + copies[0], input = output + ".pdf";
    EXPECT_EQ(temp + "/" + copies[1], input);
    // rfind with position 0 can match at the start alone, so this checks that the name begins with
    // the reference name.
    EXPECT_EQ(copies[0].rfind("PDF_Reference", 0), 0u);
    // The input is still the drawing as exported, while the output is byte for byte what was
    // imported into the dataset. The stamping therefore wrote to the second copy and left the
    // first alone.
    EXPECT_EQ(pdftest::read_file(input), pdftest::read_file(DEMO_DRAWING));
    EXPECT_EQ(pdftest::read_file(output), pdftest::read_file(tcs::file_path(current_file(drawing))));

    std::string program = tc_root + "/bin/insert_pdf.jar", image = tc_root + "/bin/wvxe_img.tif";
    // The whole console is compared, so an extra line, a missing space or a changed line end fails
    // the test. The mix of "\r\n" and "\n" is part of what is expected.
    EXPECT_EQ(console, "type_class : ItemRevision \r\n second_tag_type => PDF \r\ninsert_pdf \r\n\njava -jar " +
                           program + " " + input + " " + output + " " + image + "\n");
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(fs::path(starts[0].program).filename(), "java");
    // The arguments are compared one by one, which the printed command line cannot show, since it
    // joins them with spaces.
    EXPECT_EQ(starts[0].arguments, (std::vector<std::string>{"-jar", program, input, output, image}));
    // The handler has to wait for the program, because it imports the output file afterwards.
    EXPECT_TRUE(starts[0].waited);
    EXPECT_EQ(starts[0].status, PROC_OK);
}

// What is stamped and what is passed over.
struct Selection {
    // Names the case in test output and also selects the set-up in the test body, so the two texts
    // must match exactly.
    const char *what;
    const char *printed_type;  // the second_tag_type line, or nullptr for none
    bool stamped;
};

// GoogleTest finds this by argument type and prints the case's name in place of the struct's raw
// bytes.
void PrintTo(const Selection &s, std::ostream *out) {
    *out << s.what;
}

class Selects : public Handler, public testing::WithParamInterface<Selection> {};

// Builds one arrangement per case, then checks the dataset against the number of programs started,
// references added and files exported, so that a stamping done on some other dataset is noticed as
// well.
TEST_P(Selects, OnlyPdfDatasetsUnderImanSpecificationOfTargetRevisions) {
    std::string what = GetParam().what;
    part = add_revision("P1");
    if (what == "a PDF under IMAN_specification") drawing = add_pdf(part);
    if (what == "a PDF under TC_Attaches only") drawing = add_pdf(part, "TC_Attaches");
    if (what == "a dataset of type pdf") drawing = add_pdf(part, "IMAN_specification", "pdf");
    if (what == "a dataset of another type") drawing = add_pdf(part, "IMAN_specification", "Text");
    if (what == "a file not referenced as AE_PART_OF")
        drawing = add_pdf(part, "IMAN_specification", "PDF", AE_ASSOCIATION);
    add_target(part);
    // The same revision is attached a second time, and the counts below still expect one stamping:
    // one program start, one added reference and two exports.
    if (what == "a revision among the targets twice") {
        drawing = add_pdf(part);
        add_target(part);
    }
    // P1 stays a target but has no dataset here, so the PDFs hang on objects that are not item
    // revisions. `drawing` is the form's; the view's is covered by the counts, which must all be
    // zero.
    if (what == "a PDF of a master form or a BOM view revision among the targets") {
        tag_t form = tcs::create_object("ItemRevision Master", "P1/A-master");
        tag_t view = tcs::create_object("PSBOMViewRevision", "P1/A-view");
        drawing = add_pdf(form);
        add_pdf(view);
        add_target(form);
        add_target(view);
    }
    // A case whose text matches none of the branches above would leave `drawing` unset, and is
    // stopped here.
    ASSERT_NE(drawing, NULLTAG) << what;

    EXPECT_EQ(run(), ITK_ok);
    EXPECT_EQ(stamped(drawing), GetParam().stamped) << console;
    if (!GetParam().stamped) {
        // Being not stamped is not enough: the dataset must still hold the very file it was built
        // with, since a replaced but unstamped file would also make stamped() false.
        EXPECT_EQ(current_file(drawing), first_file(drawing));
    }
    const char *type = GetParam().printed_type;
    std::string line = std::string(" second_tag_type => ") + (type ? type : "") + " \r\n";
    EXPECT_EQ(console.find(line) != std::string::npos, type != nullptr) << console;
    std::size_t stampings = GetParam().stamped ? 1u : 0u;
    EXPECT_EQ(starts.size(), stampings);
    EXPECT_EQ(tcs::trace_count("AE_add_dataset_named_ref"), stampings);
    // Each stamping exports the file twice, once as the program's output path and once as its
    // input, so one stamping gives 2 exports and none gives 0.
    EXPECT_EQ(tcs::trace_count("IMF_export_file"), 2 * stampings);
    EXPECT_EQ(tcs::memory_outstanding().blocks, 0u);
}

// The type is compared with regard to case: "pdf" is read and printed but passed over. The
// AE_ASSOCIATION case also prints "PDF", as the type is read before the kind of reference is
// looked at.
INSTANTIATE_TEST_SUITE_P(Cases, Selects,
                         testing::Values(Selection{"a PDF under IMAN_specification", "PDF", true},
                                         Selection{"a revision among the targets twice", "PDF", true},
                                         Selection{"a PDF under TC_Attaches only", nullptr, false},
                                         Selection{"a dataset of type pdf", "pdf", false},
                                         Selection{"a dataset of another type", "Text", false},
                                         Selection{"a file not referenced as AE_PART_OF", "PDF", false},
                                         Selection{"a PDF of a master form or a BOM view revision among the targets",
                                                   nullptr, false}));

// The targets are attached in the opposite order to their creation, so a handler that followed the
// attachment list would ask for second_drawing first and fail the comparison.
TEST_F(Handler, TakesTheRevisionsInAscendingTagOrder) {
    tag_t first = add_revision("P1"), second = add_revision("P2");
    tag_t first_drawing = add_pdf(first), second_drawing = add_pdf(second);
    add_target(second);
    add_target(first);
    EXPECT_EQ(run(), ITK_ok);
    EXPECT_TRUE(stamped(first_drawing));
    EXPECT_TRUE(stamped(second_drawing));
    std::vector<std::string> asked;
    for (const tcs::TraceEntry &e : tcs::trace())
        if (e.function == "AE_ask_dataset_latest_rev") asked.push_back(e.arguments);
    // The trace shows a tag argument as "@" and its number, so the expected entries are built from
    // the datasets' tags in creation order.
    EXPECT_EQ(asked,
              (std::vector<std::string>{"@" + std::to_string(first_drawing), "@" + std::to_string(second_drawing)}));
}

// PATH names a folder that the fixture does not create, so java cannot be found. The output path
// already holds an exported copy, and the handler goes on to import it, which gives the dataset a
// new file with the old content.
TEST_F(Handler, WithoutJavaTheUnchangedCopyReplacesTheFileUnderItsOldName) {
    one_drawing();
    ::setenv("PATH", (dir + "/no-programs").c_str(), 1);
    EXPECT_EQ(run(), ITK_ok);
    tag_t file = current_file(drawing);
    ASSERT_NE(file, first_file(drawing));
    EXPECT_EQ(tcs::original_file_name(file), "图纸.pdf");
    EXPECT_EQ(pdftest::read_file(tcs::file_path(file)), pdftest::read_file(DEMO_DRAWING));
    EXPECT_NE(console.find("\njava was not run: program could not be started\n"), std::string::npos) << console;
    ASSERT_EQ(starts.size(), 1u);
    // The failed start is still reported to the listener, hence one event with this status and not
    // an empty list.
    EXPECT_EQ(starts[0].status, PROC_NOT_STARTED);
    EXPECT_EQ(temp_files().size(), 2u) << "both copies stay in TEMP";
}

// When the paths cannot be formed the dataset is passed over before anything
// is exported or started, with one line saying why.
struct MissingPath {
    const char *what;
    // For the length cases this is just the beginning of the line; the test adds the folder it
    // made.
    const char *line;  // after "\n", before ", 图纸.pdf not stamped\n"
};

void PrintTo(const MissingPath &m, std::ostream *out) {
    *out << m.what;
}

class PassesOver : public Handler, public testing::WithParamInterface<MissingPath> {};

// The variables are changed after the site is built, and the handler reads them when it runs. Each
// case must stop before the first export, leaving the dataset, TEMP and the list of started
// programs untouched.
TEST_P(PassesOver, ADatasetWhosePathsCannotBeFormed) {
    std::string what = GetParam().what;
    one_drawing();
    // The slash and 250 letters already make 251 characters. Adding "PDF_Reference" (13) gives 264
    // and adding "/bin/insert_pdf.jar" (19) gives 270, so both paths pass 255 however short `dir`
    // is.
    std::string long_folder = dir + "/" + std::string(250, 'x');
    if (what == "TEMP not set") ::unsetenv("TEMP");
    if (what == "TEMP empty") ::setenv("TEMP", "", 1);
    if (what == "tc_root not set") ::unsetenv("tc_root");
    if (what == "a TEMP path too long") ::setenv("TEMP", long_folder.c_str(), 1);
    if (what == "a tc_root path too long") ::setenv("tc_root", long_folder.c_str(), 1);

    EXPECT_EQ(run(), ITK_ok);
    std::string line = GetParam().line;
    // The message goes on with the path itself, which begins with the folder. That folder differs
    // from run to run, so it cannot stand in the table.
    if (line.find("path longer") == 0) line += long_folder;
    EXPECT_NE(console.find("insert_pdf \r\n\n" + line), std::string::npos) << console;
    EXPECT_NE(console.find(", 图纸.pdf not stamped\n"), std::string::npos) << console;
    EXPECT_EQ(tcs::trace_count("IMF_export_file"), 0u);
    EXPECT_TRUE(starts.empty());
    EXPECT_EQ(current_file(drawing), first_file(drawing));
    // temp_files looks in the fixture's own folder and not in the variable, so this works with
    // TEMP unset or changed.
    EXPECT_TRUE(temp_files().empty());
    EXPECT_EQ(tcs::memory_outstanding().blocks, 0u);
}

INSTANTIATE_TEST_SUITE_P(Cases, PassesOver,
                         testing::Values(MissingPath{"TEMP not set", "TEMP is not set"},
                                         MissingPath{"TEMP empty", "TEMP is not set"},
                                         MissingPath{"tc_root not set", "tc_root is not set"},
                                         MissingPath{"a TEMP path too long", "path longer than 255 characters: "},
                                         MissingPath{"a tc_root path too long", "path longer than 255 characters: "}));

// A call failing at each step: its report, what becomes of the dataset, and
// nothing left locked or allocated.
struct FailingCall {
    const char *function;
    // Counted from 1 over the calls of that function. AOM_save 1 is the new file's and AOM_save 2
    // the dataset's, and the two AOM_refresh calls follow the same order.
    int nth;
    const char *call_text;
    // With `kept` the dataset still refers to its first file; with `stamped` it holds a stamped
    // new one; with `unchanged_copy` it holds a new file with the first one's bytes.
    enum Outcome { kept, stamped, unchanged_copy } outcome;  // what the dataset holds afterwards
};

void PrintTo(const FailingCall &f, std::ostream *out) {
    *out << f.function << " #" << f.nth;
}

class Fails : public Handler, public testing::WithParamInterface<FailingCall> {};

// Arms one failure per case and checks the report, the dataset's outcome, the clean-up and the
// returned status. The failure must never leave the dataset without a file or with a half-made
// change.
TEST_P(Fails, ReportsTheCallAndKeepsTheStoredDatasetWhole) {
    const FailingCall &f = GetParam();
    one_drawing();
    tcs::arm_fault(f.function, f.nth, FAULT);
    int status = run();
    EXPECT_NE(console.find(report_of(f.call_text)), std::string::npos) << console;
    EXPECT_EQ(stamped(drawing), f.outcome == FailingCall::stamped) << console;
    if (f.outcome == FailingCall::kept) {
        EXPECT_EQ(current_file(drawing), first_file(drawing));
        // The stored reference alone would not show a change made in memory but never saved, as
        // when AOM_save fails the second time, after the old reference was removed and the new one
        // added.
        EXPECT_FALSE(tcs::unsaved_named_references(drawing));
    }
    if (f.outcome == FailingCall::unchanged_copy) {
        EXPECT_NE(current_file(drawing), first_file(drawing));
        // The first file's content is still read here, so replacing it must take it out of the
        // dataset without deleting it.
        EXPECT_EQ(pdftest::read_file(tcs::file_path(current_file(drawing))),
                  pdftest::read_file(tcs::file_path(first_file(drawing))));
    }
    // A refused release is the platform's refusal; no other lock is left.
    if (std::string(f.function) != "AOM_refresh") {
        EXPECT_FALSE(any_object_locked());
    }
    EXPECT_EQ(tcs::memory_outstanding().blocks, 0u);
    // Counts frees that do not match an allocation, so a failed call whose output pointer was
    // never filled must not lead to a wrong or second free.
    EXPECT_EQ(tcs::memory_outstanding().bad_frees, 0u);
    EXPECT_FALSE(tcs::application_bypass());
    // There is a single target, so a failure in the target list or in its class query is the last
    // status recorded. The other failures are reported on the console and the handler still
    // returns ITK_ok.
    bool asks_class = std::string(f.function) == "TCTYPE_ask_object_type" ||
                      std::string(f.function) == "TCTYPE_ask_class_name" ||
                      std::string(f.function) == "EPM_ask_attachments";
    EXPECT_EQ(status, asks_class ? FAULT : ITK_ok);
}

// The two export cases differ because the output copy is exported first. If that one fails, the
// program can still write the file from the input. If the second fails, the program has no input,
// and the first copy is imported unstamped. A failure of the dataset's unlock comes after its
// save, so the stamped file stays.
INSTANTIATE_TEST_SUITE_P(
    EachCall, Fails,
    testing::Values(
        FailingCall{"EPM_ask_attachments", 1,
                    " ifail = EPM_ask_attachments(rootTask_tag, EPM_target_attachment, &att_cnt, &attachments)\n",
                    FailingCall::kept},
        FailingCall{"TCTYPE_ask_object_type", 1, " TCTYPE_ask_object_type(attachments[i], &type_tag)\n",
                    FailingCall::kept},
        FailingCall{"TCTYPE_ask_class_name", 1, " ifail = TCTYPE_ask_class_name(type_tag, type_class)\n",
                    FailingCall::kept},
        FailingCall{"GRM_find_relation_type", 1, " GRM_find_relation_type(IMAN_specification_rtype, &relation_type )\n",
                    FailingCall::kept},
        FailingCall{"GRM_list_secondary_objects_only", 1,
                    " GRM_list_secondary_objects_only(rev_it->first,relation_type,&second_tags_count,&second_tags)\n",
                    FailingCall::kept},
        FailingCall{"AOM_ask_value_string", 1,
                    " AOM_ask_value_string(second_tags[i],\"object_type\",&second_tag_type)\n", FailingCall::kept},
        FailingCall{"AE_ask_dataset_latest_rev", 1, " AE_ask_dataset_latest_rev(dataset, &spec_dataset_rev)\n",
                    FailingCall::kept},
        FailingCall{"AE_ask_dataset_named_ref", 1,
                    " AE_ask_dataset_named_ref(spec_dataset_rev, ref_name, &reference_type, &ref_object)\n",
                    FailingCall::kept},
        FailingCall{"IMF_ask_file_pathname", 1, " IMF_ask_file_pathname(ref_object, SS_WNT_MACHINE, pathname)\n",
                    FailingCall::stamped},
        FailingCall{"IMF_ask_original_file_name", 1, " IMF_ask_original_file_name(ref_object, origin_file_name)\n",
                    FailingCall::kept},
        FailingCall{"USER_new_file_name", 1, " USER_new_file_name(new_file_name, ref_name, \"pdf\", 0)\n",
                    FailingCall::kept},
        FailingCall{"IMF_export_file", 1, " IMF_export_file(ref_object, temp_file)\n", FailingCall::stamped},
        FailingCall{"IMF_export_file", 2, " IMF_export_file(ref_object, temp_file2)\n", FailingCall::unchanged_copy},
        FailingCall{"IMF_import_file", 1,
                    " IMF_import_file(temp_file, new_file_name, SS_BINARY, &new_file_tag, &file_descriptor)\n",
                    FailingCall::kept},
        FailingCall{"IMF_set_original_file_name", 1, " IMF_set_original_file_name(new_file_tag, origin_file_name)\n",
                    FailingCall::kept},
        FailingCall{"IMF_close_file", 1, " IMF_close_file(file_descriptor)\n", FailingCall::kept},
        FailingCall{"AOM_save", 1, " AOM_save(new_file_tag)\n", FailingCall::kept},
        FailingCall{"AOM_refresh", 1, " AOM_unlock(new_file_tag)\n", FailingCall::kept},
        FailingCall{"AOM_lock", 1, " AOM_lock(spec_dataset_rev)\n", FailingCall::kept},
        FailingCall{"AE_remove_dataset_named_ref_by_tag", 1,
                    " AE_remove_dataset_named_ref_by_tag(spec_dataset_rev, ref_name, ref_object)\n", FailingCall::kept},
        FailingCall{"AE_add_dataset_named_ref", 1,
                    " AE_add_dataset_named_ref(spec_dataset_rev, ref_name, AE_PART_OF, new_file_tag)\n",
                    FailingCall::kept},
        FailingCall{"AOM_save", 2, " AOM_save(spec_dataset_rev)\n", FailingCall::kept},
        FailingCall{"AOM_refresh", 2, " AOM_unlock(spec_dataset_rev)\n", FailingCall::stamped}));

// The failure is not the end of the run: the handler goes on to ask for attachments with no root
// task, and the status of that second call is the one returned.
TEST_F(Handler, AFailedRootTaskIsReportedAndTheRunGoesOn) {
    one_drawing();
    tcs::arm_fault("EPM_ask_root_task", 1, FAULT);
    int status = run();
    EXPECT_NE(console.find(report_of(" ifail = EPM_ask_root_task(task_tag, &rootTask_tag)\n")), std::string::npos)
        << console;
    EXPECT_NE(console.find(" ifail = EPM_ask_attachments("), std::string::npos) << "the target list is still asked";
    // The exact status is left open, because it comes from the attachment query and not from the
    // armed FAULT.
    EXPECT_NE(status, ITK_ok) << "without a root task there is no target list, and its status is returned";
    EXPECT_EQ(current_file(drawing), first_file(drawing));
    EXPECT_EQ(tcs::memory_outstanding().blocks, 0u);
}

// The status returned: the class query of the last target decides; with no
// targets, the target list's query.
struct ReturnCase {
    const char *what;
    int targets;
    // The null pointer means that nothing is armed, and `nth` is then unused.
    const char *function;  // failing once at `nth`, or nullptr
    int nth;
    int status;
};

void PrintTo(const ReturnCase &r, std::ostream *out) {
    *out << r.what;
}

class Returns : public Handler, public testing::WithParamInterface<ReturnCase> {};

// The targets carry no datasets, so the runs end with the class and relation queries and the
// returned status is not affected by any stamping.
TEST_P(Returns, TheStatusOfTheLastClassQuery) {
    const ReturnCase &r = GetParam();
    for (int i = 0; i < r.targets; ++i) add_target(add_revision("P" + std::to_string(i + 1)));
    if (r.function) tcs::arm_fault(r.function, r.nth, FAULT);
    EXPECT_EQ(run(), r.status) << console;
}

// With two targets, a failure in the first class query is overwritten by the second one's success,
// giving ITK_ok, while a failure in the second stays and gives FAULT. A failed type query counts
// as a failed class query. The relation lookup comes later and leaves the status as it was.
INSTANTIATE_TEST_SUITE_P(
    Cases, Returns,
    testing::Values(ReturnCase{"no targets", 0, nullptr, 0, ITK_ok},
                    ReturnCase{"no targets, the list failing", 0, "EPM_ask_attachments", 1, FAULT},
                    ReturnCase{"the first of two class queries failing", 2, "TCTYPE_ask_class_name", 1, ITK_ok},
                    ReturnCase{"the last of two class queries failing", 2, "TCTYPE_ask_class_name", 2, FAULT},
                    ReturnCase{"the last target's type failing", 2, "TCTYPE_ask_object_type", 2, FAULT},
                    ReturnCase{"a later failure changes nothing", 1, "GRM_find_relation_type", 1, ITK_ok}));

// No value read for one dataset stands in for the next one's.
TEST_F(Handler, ADatasetWhoseTypeCannotBeReadIsPassedOverAndTheNextIsStamped) {
    part = add_revision("P1");
    // This dataset is attached first, so the first AOM_ask_value_string call, the one armed to
    // fail, is the one for its type. The second call succeeds and `drawing` is stamped.
    tag_t unread = add_pdf(part);
    drawing = add_pdf(part);
    add_target(part);
    tcs::arm_fault("AOM_ask_value_string", 1, FAULT);
    EXPECT_EQ(run(), ITK_ok);
    EXPECT_EQ(current_file(unread), first_file(unread));
    EXPECT_TRUE(stamped(drawing)) << console;
    EXPECT_EQ(tcs::memory_outstanding().blocks, 0u);
}

}  // namespace
}  // namespace pdf_test
