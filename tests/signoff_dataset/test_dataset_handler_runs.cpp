// The sign-off dataset handler run through tcsim on a site: the stamped
// documents are read back with a real zip and XML reader. Paths below the
// run's folder are UTF-8 texts, as the readers take them on every platform.
#include <gtest/gtest.h>

#include <pugixml.hpp>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <json/json.h>

#include "commands.hpp"
#include "scratch_dir.hpp"
#include "stamp_support.hpp"

namespace fs = std::filesystem;

namespace {

// Each test runs the tcsim program on one scenario and then reads only what the run left in its
// output folder: state.json for the stored datasets, datasets for the files under their original
// names, and temp for the sign data file. run_scenario comes first and gives the folder that the
// helpers below take. Each test has its own scratch folder, so two tests can run the same scenario
// without sharing results.
class DatasetHandlerRun : public testing::Test {
protected:
    // A failed run is recorded but does not stop the test, and the folder is returned either way.
    // The log lies beside the output folder, as in dataset_handler.log, and is printed when the
    // exit status is not 0.
    fs::path run_scenario(const std::string &name) {
        fs::path out = fs::path(scratch.path()) / name;
        std::string scenario = std::string(SCENARIOS_DIR) + "/" + name + ".json";
        std::string log = out.string() + ".log";
        EXPECT_EQ(testsupport::run_program({TCSIM_PATH, "run", scenario, "--out", out.string()}, log), 0)
            << read_file(log);
        return out;
    }
    testsupport::ScratchDir scratch{"handler-run"};
};

std::string in_run(const fs::path &out, const std::string &name) {
    return out.string() + "/" + name;
}

// Matching on the local name finds both w:t in a Word document and t in a workbook. The texts are
// joined with nothing between them, so paragraphs run together in the expected strings.
std::string all_text(const std::string &xml) {
    pugi::xml_document doc;
    EXPECT_TRUE(doc.load_string(xml.c_str()));
    std::string text;
    for (pugi::xpath_node t : doc.select_nodes("//*[local-name()='t']")) text += t.node().text().get();
    return text;
}

Json::Value read_json(const fs::path &path) {
    Json::Value value;
    std::ifstream in(path);
    in >> value;
    return value;
}

// An unknown id records a failure and gives a null value, whose "files" has size 0.
Json::Value dataset(const Json::Value &state, const std::string &id) {
    for (const Json::Value &d : state["datasets"])
        if (d["id"].asString() == id) return d;
    ADD_FAILURE() << "no dataset " << id;
    return {};
}

// Directory order is unspecified, so callers check that there is exactly one file before using the
// first.
std::vector<fs::path> sign_data_files(const fs::path &out) {
    std::vector<fs::path> files;
    for (const auto &entry : fs::directory_iterator(out / "temp"))
        if (entry.path().extension() == ".dat") files.push_back(entry.path());
    return files;
}

TEST_F(DatasetHandlerRun, StampsEachKindInPlaceUnderItsOriginalName) {
    fs::path out = run_scenario("dataset_handler");
    Json::Value state = read_json(out / "state.json");

    // The sign data file has no escaping: a value ends at its first "|",
    // so the programs see "值=含" for the value "值=含|号".
    EXPECT_EQ(all_text(read_zip(in_run(out, "datasets/card/工艺卡.docx"))["word/document.xml"]),
              "工艺卡编制：{{编制}}  日期：{{编制日期}}审核：王五  日期：2026-03-04批准：值=含  日期：{{批准日期}}");
    EXPECT_EQ(all_text(read_zip(in_run(out, "datasets/parts/物料清单.xlsx"))["xl/sharedStrings.xml"]),
              "审核：王五审核日期：2026-03-04批准：值=含");
    std::string drawing = read_file(in_run(out, "datasets/drawing/总装图.dxf"));
    // The line end is part of the search, so the drawing must keep its CR LF after the stamped
    // value.
    EXPECT_NE(drawing.find("审核 王五\r\n"), std::string::npos) << drawing;

    for (const char *id : {"card", "parts", "drawing"}) {
        Json::Value files = dataset(state, id)["files"];
        ASSERT_EQ(files.size(), 1u) << id << ": the same dataset revision holds one file";
        EXPECT_NE(files[0]["volume_file"].asString().find("_0000"), std::string::npos);
    }
}

TEST_F(DatasetHandlerRun, LeavesOtherTypesAndOtherReferenceKindsAlone) {
    fs::path out = run_scenario("dataset_handler");
    Json::Value state = read_json(out / "state.json");
    std::string original = read_file(std::string(SCENARIOS_DIR) + "/files/process-card.docx");
    EXPECT_EQ(read_file(in_run(out, "datasets/lowercase/小写.docx")), original);
    EXPECT_EQ(read_file(in_run(out, "datasets/associated/关联.docx")), original);
    EXPECT_NE(dataset(state, "lowercase")["files"][0]["volume_file"].asString().find("site_"), std::string::npos);
}

TEST_F(DatasetHandlerRun, SignDataFollowsThePropertyOrderAndTheFirstLabel) {
    fs::path out = run_scenario("dataset_handler");
    std::vector<fs::path> files = sign_data_files(out);
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].filename().string().rfind("X1-", 0), 0u);
    // The data file is GBK while this source is UTF-8. The bar inside the last value is written as
    // it stands, followed by the closing bar.
    EXPECT_EQ(read_file(files[0].string()), utf8_to_gbk("审核=王五|审核日期=2026-03-04|批准=值=含|号|"));
}

TEST_F(DatasetHandlerRun, WithoutFieldsTheFileIsEmptyAndTheDatasetsAreStillStamped) {
    fs::path out = run_scenario("dataset_handler_without_fields");
    std::vector<fs::path> files = sign_data_files(out);
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(fs::file_size(files[0]), 0u);
    Json::Value state = read_json(out / "state.json");
    // A stored name with "word_" shows that the exported copy was imported again, which the
    // unchanged content could not show.
    EXPECT_NE(dataset(state, "card")["files"][0]["volume_file"].asString().find("word_"), std::string::npos)
        << "the unchanged copy replaced the file";
}

}  // namespace
