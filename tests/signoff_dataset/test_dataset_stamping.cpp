// The stamping workers put the stamped copy of a dataset's file into the
// same dataset revision under the old name; a failure anywhere in the
// replacement leaves the stored dataset with its old file and no lock. The
// drawing worker's own cases, which run on Windows too, are in
// test_drawing_stamping.cpp.
#include <gtest/gtest.h>

#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <memory>

#include <ae/ae.h>

#include "captured_output.hpp"
#include "sign_stamping.h"
#include "stamp_support.hpp"

namespace fs = std::filesystem;

namespace {

// word/document.xml with one placeholder; UTF-8 bytes written as escapes,
// since the literals of this file are GBK.
const char DOCUMENT_XML[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
    "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:body>"
    "<w:p><w:r><w:t>\xe5\xae\xa1\xe6\xa0\xb8: {{\xe5\xae\xa1\xe6\xa0\xb8}}</w:t></w:r></w:p></w:body></w:document>";
// The sign data carries this name in GBK, so finding these bytes in the document shows that the
// value was converted to UTF-8.
const char SIGNER_UTF8[] = "\xe5\xbc\xa0\xe4\xb8\x89";  // 张三

// Every test starts with a fresh server and one Word dataset whose single part-of reference is
// old_file. The tests call the workers directly, then compare the dataset's reference, the locks
// and the console text with that starting point.
class DatasetStamping : public testing::Test {
protected:
    void SetUp() override {
        scratch = std::make_unique<testsupport::ScratchDir>("stamping");
        ASSERT_TRUE(scratch->made());
        dir = scratch->path();
        fs::create_directories(dir / "temp");
        fs::create_directories(dir / "site");
        syslog = testsupport::fresh_server_with_syslog("stamping");
        tcs::set_volume_dir((dir / "volume").string());
        ::setenv("TEMP", (dir / "temp").c_str(), 1);
        const char *path = std::getenv("PATH");
        ::setenv("PATH", (std::string(STANDINS_DIR) + ":" + (path ? path : "")).c_str(), 1);
        tcs::set_tracing(true);

        std::string docx = (dir / "site" / "plan.docx").string();
        write_zip(docx, {{"word/document.xml", {DOCUMENT_XML}}});
        dataset = tcs::create_object("MSWordX", "ds1");
        old_file = tcs::create_file(docx, "工艺卡.docx");
        tcs::add_named_reference(dataset, "word", AE_PART_OF, old_file);
        data_file = (dir / "sign.dat").string();
        write_file(data_file, "审核=张三|");
    }

    // The console text is handed over whatever the status is, so a failing assertion can print it.
    int stamp_word(std::string *console = nullptr) {
        testsupport::CapturedStdout out;
        int status = stamp_word_dataset(dataset, data_file.c_str(), "docx");
        std::string text = out.take();
        if (console) *console = text;
        return status;
    }

    // Gives NULLTAG unless there is exactly one reference. A new file added beside the old one
    // therefore does not pass for the old file still being in place.
    tag_t current_file() {
        auto refs = tcs::named_references(dataset);
        return refs.size() == 1 ? refs[0].file : NULLTAG;
    }

    // Looks at all objects and not just the dataset, so a lock left on the newly imported file is
    // found too.
    bool any_object_locked() {
        for (tag_t t : tcs::all_objects())
            if (tcs::is_locked(t)) return true;
        return false;
    }

    void TearDown() override { scratch.reset(); }

    std::unique_ptr<testsupport::ScratchDir> scratch;
    fs::path dir;
    std::string syslog, data_file;
    tag_t dataset = NULLTAG, old_file = NULLTAG;
};

TEST_F(DatasetStamping, TheStampedCopyReplacesTheFileUnderItsOldName) {
    std::string console;
    ASSERT_EQ(stamp_word(&console), ITK_ok) << console;
    tag_t file = current_file();
    ASSERT_NE(file, NULLTAG);
    EXPECT_NE(file, old_file);
    EXPECT_EQ(tcs::original_file_name(file), "工艺卡.docx");
    EXPECT_NE(read_zip(tcs::file_path(file))["word/document.xml"].find(SIGNER_UTF8), std::string::npos);
    EXPECT_NE(tcs::find_type("ImanFile"), NULLTAG);
    EXPECT_EQ(tcs::type_name_of(old_file), "ImanFile") << "the old file is only taken out, not deleted";
    EXPECT_FALSE(any_object_locked());
    // Zero blocks means that the worker has freed all the memory the server calls gave it, on this
    // path as well as on the failing ones below.
    EXPECT_EQ(tcs::memory_outstanding().blocks, 0u);
    EXPECT_NE(console.find("\nSubstMacros-MSWord.wsf " + (dir / "temp").string() + "/word_"), std::string::npos)
        << console;
}

// With no program to start, the exported copy is imported as it is: the status stays ITK_ok, the
// file tag is new and the bytes equal those of the old file.
TEST_F(DatasetStamping, AMissingProgramStillReplacesTheFileWithTheUnchangedCopy) {
    ::setenv("PATH", "/nonexistent", 1);
    std::string console;
    ASSERT_EQ(stamp_word(&console), ITK_ok);
    tag_t file = current_file();
    ASSERT_NE(file, old_file);
    EXPECT_EQ(tcs::original_file_name(file), "工艺卡.docx");
    EXPECT_EQ(read_file(tcs::file_path(file)), read_file(tcs::file_path(old_file)));
    EXPECT_NE(console.find("SubstMacros-MSWord.wsf was not run"), std::string::npos) << console;
}

TEST_F(DatasetStamping, AFileReferencedOtherThanAsPartIsLeftAlone) {
    tag_t other = tcs::create_object("MSWordX", "ds2");
    tcs::add_named_reference(other, "word", AE_ASSOCIATION, old_file);
    testsupport::CapturedStdout out;
    EXPECT_EQ(stamp_word_dataset(other, data_file.c_str(), "docx"), ITK_ok);
    EXPECT_EQ(out.take(), "");
    // The reference type is checked before any export, so nothing is written to TEMP or printed
    // for such a reference.
    EXPECT_EQ(tcs::trace_count("IMF_export_file"), 0u);
    EXPECT_EQ(tcs::named_references(other)[0].file, old_file);
}

// One server call to fail: the nth call of function returns the error. call_text is the call as
// the error report quotes it, and it can name another function: a fault in AOM_refresh is reported
// as AOM_unlock.
struct FailingStep {
    const char *function;
    int nth;
    const char *call_text;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// FailingStep. A failing case then shows as "AOM_save #2" rather than as raw bytes.
void PrintTo(const FailingStep &step, std::ostream *out) {
    *out << step.function << " #" << step.nth;
}

class ReplacementFault : public DatasetStamping, public testing::WithParamInterface<FailingStep> {};

TEST_P(ReplacementFault, KeepsTheOldFileAndLeavesNoLock) {
    const FailingStep &step = GetParam();
    tcs::define_error_text(515001, "步骤失败");
    tcs::arm_fault(step.function, step.nth, 515001);
    std::string console;
    EXPECT_EQ(stamp_word(&console), 515001);
    EXPECT_EQ(current_file(), old_file);
    // The stored reference alone is not enough: a removal or addition that was made but not saved
    // must not stay on the dataset either.
    EXPECT_FALSE(tcs::unsaved_named_references(dataset));
    // The report is compared only up to "LINE: ", so moving code in the handler does not break the
    // test.
    std::string report = std::string("ERROR: 515001 ERROR MSG: 步骤失败.\nFunction: ") + step.call_text +
                         " FILE: epm_signoff_dataset LINE: ";
    EXPECT_NE(console.find(report), std::string::npos) << console;
    tcs::flush_syslog();  // the handler's code was called directly, not through the server
    EXPECT_NE(read_file(syslog).find(report), std::string::npos);
    // When the release itself is the step that fails, the lock may still be held, so those cases
    // skip this check.
    if (std::string(step.function) != "AOM_refresh") {
        EXPECT_FALSE(any_object_locked());
    }
    EXPECT_EQ(tcs::memory_outstanding().blocks, 0u);
}

// The number tells apart calls of the same function: the first AOM_save stores the new file, the
// second the dataset revision. A step added to the worker that calls one of these functions
// earlier shifts the numbers.
INSTANTIATE_TEST_SUITE_P(
    EachStep, ReplacementFault,
    testing::Values(
        FailingStep{"AE_ask_dataset_latest_rev", 1, "AE_ask_dataset_latest_rev(dataset, &spec_dataset_rev)"},
        FailingStep{"AE_ask_dataset_named_ref", 1,
                    "AE_ask_dataset_named_ref(spec_dataset_rev, ref_name, &reference_type, &ref_object)"},
        FailingStep{"IMF_ask_file_pathname", 1, "IMF_ask_file_pathname(ref_object, SS_WNT_MACHINE, pathname)"},
        FailingStep{"IMF_ask_original_file_name", 1, "IMF_ask_original_file_name(ref_object, origin_file_name)"},
        FailingStep{"IMF_export_file", 1, "IMF_export_file(ref_object, temp_file)"},
        FailingStep{"IMF_import_file", 1,
                    "IMF_import_file(temp_file, new_file_name, SS_BINARY, &new_file_tag, &file_descriptor)"},
        FailingStep{"IMF_set_original_file_name", 1, "IMF_set_original_file_name(new_file_tag, origin_file_name)"},
        FailingStep{"IMF_close_file", 1, "IMF_close_file(file_descriptor)"},
        FailingStep{"AOM_save", 1, "AOM_save(new_file_tag)"}, FailingStep{"AOM_refresh", 1, "AOM_unlock(new_file_tag)"},
        FailingStep{"AOM_lock", 1, "AOM_lock(spec_dataset_rev)"},
        FailingStep{"AE_remove_dataset_named_ref_by_tag", 1,
                    "AE_remove_dataset_named_ref_by_tag(spec_dataset_rev, ref_name, ref_object)"},
        FailingStep{"AE_add_dataset_named_ref", 1,
                    "AE_add_dataset_named_ref(spec_dataset_rev, ref_name, AE_PART_OF, new_file_tag)"},
        FailingStep{"AOM_save", 2, "AOM_save(spec_dataset_rev)"}));

// The second AOM_refresh releases the dataset revision after its save. The worker still returns
// the error, but the replacement is already stored and is not undone.
TEST_F(DatasetStamping, AFailedReleaseAfterTheSaveStillLeavesTheNewFileStored) {
    tcs::arm_fault("AOM_refresh", 2, 515001);
    std::string console;
    EXPECT_EQ(stamp_word(&console), 515001);
    EXPECT_NE(current_file(), old_file);
    EXPECT_NE(console.find("Function: AOM_unlock(spec_dataset_rev) FILE: epm_signoff_dataset"), std::string::npos);
}

// The sign data file: TEMP, the item id, the local time without padding.
std::string expected_name(const std::string &item, std::time_t at) {
    // tm_year counts from 1900 and tm_mon from 0, so 126 and 2 give "2026-3", with no leading
    // zero.
    std::tm t{};
    localtime_r(&at, &t);
    return item + "-" + std::to_string(t.tm_year + 1900) + "-" + std::to_string(t.tm_mon + 1) + "-" +
           std::to_string(t.tm_mday) + "-" + std::to_string(t.tm_hour) + "-" + std::to_string(t.tm_min) + "-" +
           std::to_string(t.tm_sec) + ".dat";
}

// temp_suffix is added to TEMP, item_id goes to the writer, and file_item is the form of the id
// expected in the file name.
struct DataFileCase {
    const char *what;
    const char *temp_suffix;
    const char *item_id;
    const char *file_item;
};

void PrintTo(const DataFileCase &c, std::ostream *out) {
    *out << c.what;
}

class SignDataFile : public DatasetStamping, public testing::WithParamInterface<DataFileCase> {};

TEST_P(SignDataFile, IsNamedByItemAndTimeAndHoldsTheContentAsGiven) {
    const DataFileCase &c = GetParam();
    std::string temp = (dir / "temp").string() + c.temp_suffix;
    ::setenv("TEMP", temp.c_str(), 1);
    // The name holds the second of writing, which may turn over during the call. The times before
    // and after bound it, and either name is accepted.
    std::time_t before = std::time(nullptr);
    std::string path;
    ASSERT_EQ(write_sign_data_file("审核=张三|批准=李|四=|", c.item_id, path), 0);
    std::time_t after = std::time(nullptr);
    std::string folder = (dir / "temp").string() + "/";
    EXPECT_TRUE(path == folder + expected_name(c.file_item, before) ||
                path == folder + expected_name(c.file_item, after))
        << c.what << ": " << path;
    EXPECT_EQ(read_file(path), "审核=张三|批准=李|四=|");
}

// Each forbidden character becomes its own underscore, so the neighbours ? and " in the fourth
// case give two: "c__d". The replacement must step over whole GBK characters, or the second byte
// of 癨 would be taken for a separator.
INSTANTIATE_TEST_SUITE_P(Names, SignDataFile,
                         testing::Values(DataFileCase{"plain TEMP", "", "A17", "A17"},
                                         DataFileCase{"TEMP ending with the separator", "/", "A17", "A17"},
                                         DataFileCase{"an item id with a separator stays in TEMP", "", "A/17", "A_17"},
                                         DataFileCase{"characters no file name may hold", "", "a:b*c?\"d<e>f|g\\h",
                                                      "a_b_c__d_e_f_g_h"},
                                         // 癨 is 0xB0 0x5C in GBK: its second byte is "\", which stays part of it.
                                         DataFileCase{"a double-byte character stays whole", "", "件癨", "件癨"}));

TEST_F(DatasetStamping, AnEmptyTableGivesAnEmptyFile) {
    std::string path;
    ASSERT_EQ(write_sign_data_file("", "A17", path), 0);
    EXPECT_EQ(read_file(path), "");
}

// On failure the writer returns -1, prints one line and leaves the caller's path as it was.
TEST_F(DatasetStamping, NoTempFolderMeansNoFile) {
    ::setenv("TEMP", (dir / "missing").c_str(), 1);
    std::string path = "unchanged";
    testsupport::CapturedStdout out;
    EXPECT_EQ(write_sign_data_file("x", "A17", path), -1);
    EXPECT_EQ(out.take(), "Can not create the temp dat file!\n");
    EXPECT_EQ(path, "unchanged");
}

// Unlike the sign data file's path, the export path gets a separator even when TEMP ends with one,
// and the stamping still succeeds.
TEST_F(DatasetStamping, TempEndingWithTheSeparatorDoublesItInTheExportPath) {
    ::setenv("TEMP", ((dir / "temp").string() + "/").c_str(), 1);
    std::string console;
    ASSERT_EQ(stamp_word(&console), ITK_ok);
    EXPECT_NE(console.find((dir / "temp").string() + "//word_"), std::string::npos) << console;
}

}  // namespace
