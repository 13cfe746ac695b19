// Which target revisions each deployment's PDF stamping takes: bqxe_itk's
// every one, without asking its type; libwv's only those of type
// WV3_CPRevision, and not one whose type cannot be asked.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "pdf_site.hpp"

namespace pdf_test {
namespace {

struct RevisionCase {
    const char *what;
    const char *handler_name;
    const char *type;
    bool stamped;
};

void PrintTo(const RevisionCase &r, std::ostream *out) {
    *out << r.handler_name << ": " << r.what;
}

class StampedRevisions : public PdfSite, public testing::WithParamInterface<RevisionCase> {};

TEST_P(StampedRevisions, AreChosenByTheDeploymentsProfile) {
    const RevisionCase &r = GetParam();
    const bool asks_type = std::string(r.handler_name) == "wv_insert_img_pdf";
    tcs::define_type("WV3_CPRevision", "ItemRevision", "WV3_CPRevision");
    tcs::define_type("WV3_CPSubRevision", "WV3_CPRevision", "WV3_CPSubRevision");
    tag_t revision = add_revision("WV1", r.type);
    tag_t drawing = add_pdf(revision);
    add_target(revision);
    EXPECT_EQ(run(r.handler_name), ITK_ok);
    EXPECT_EQ(stamped(drawing), r.stamped) << console;
    EXPECT_EQ(tcs::trace_count("ITEM_ask_rev_type"), asks_type ? 1u : 0u);
    EXPECT_EQ(tcs::trace_count("GRM_list_secondary_objects_only"), r.stamped ? 1u : 0u)
        << "a revision of another type is not even looked into";
    EXPECT_EQ(tcs::memory_outstanding().blocks, 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Types, StampedRevisions,
    testing::Values(RevisionCase{"WV3_CPRevision", "bq_insert_img_pdf", "WV3_CPRevision", true},
                    RevisionCase{"another revision type", "bq_insert_img_pdf", "WV3_LJRevision", true},
                    RevisionCase{"a type below WV3_CPRevision", "bq_insert_img_pdf", "WV3_CPSubRevision", true},
                    RevisionCase{"WV3_CPRevision", "wv_insert_img_pdf", "WV3_CPRevision", true},
                    RevisionCase{"another revision type", "wv_insert_img_pdf", "WV3_LJRevision", false},
                    RevisionCase{"a type below WV3_CPRevision", "wv_insert_img_pdf", "WV3_CPSubRevision", false}));

class LibwvRevisionType : public PdfSite {};

// The type of the first revision cannot be asked: it is passed over, and the
// second, whose type is read afresh, is stamped.
TEST_F(LibwvRevisionType, ThatCannotBeAskedIsNotStamped) {
    tag_t first = add_revision("WV1", "WV3_CPRevision"), second = add_revision("WV2", "WV3_CPRevision");
    tag_t first_drawing = add_pdf(first), second_drawing = add_pdf(second);
    add_target(first);
    add_target(second);
    tcs::arm_fault("ITEM_ask_rev_type", 1, FAULT);
    EXPECT_EQ(run("wv_insert_img_pdf"), ITK_ok);
    EXPECT_NE(console.find(report_of(" ITEM_ask_rev_type(rev_it->first,rev_type)\n")), std::string::npos) << console;
    EXPECT_EQ(current_file(first_drawing), first_file(first_drawing));
    EXPECT_TRUE(stamped(second_drawing)) << console;
    EXPECT_EQ(tcs::memory_outstanding().blocks, 0u);
}

}  // namespace
}  // namespace pdf_test
