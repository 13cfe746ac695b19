// Structures and BOM windows: a window shows a structure from its top line
// down, each component as the latest revision of its item, a BOM view opens
// the structure of its latest revision, lines answer their bl_* properties
// and are gone with their window; units of measure; a revision's master forms.
#include <gtest/gtest.h>

#include <bom/bom.h>
#include <tc/tc.h>
#include <tccore/aom.h>
#include <tccore/item.h>
#include <tccore/uom.h>
#include <tcserver/host.hpp>

namespace {

// Every test starts from the same two levels: P/A holds two of C1 and an unquantified C2, and C1/A
// holds three of D. C2 and D have no structure, so they are the leaves. A test that needs a newer
// revision adds it to this.
class Structures : public ::testing::Test {
protected:
    void SetUp() override {
        // The substitute's state outlives a single test in the process, so it is emptied both
        // before the objects are made and in TearDown.
        tcs::reset();
        p = tcs::create_item("Item", "P", "top");
        p_a = tcs::create_revision(p, "ItemRevision", "A", "top");
        c1 = tcs::create_item("Item", "C1", "first");
        c1_a = tcs::create_revision(c1, "ItemRevision", "A", "first");
        c2 = tcs::create_item("Item", "C2", "second");
        c2_a = tcs::create_revision(c2, "ItemRevision", "A", "second");
        d = tcs::create_item("Item", "D", "leaf");
        // The tag is not kept as no test compares it, but the revision is needed: a component is
        // shown as the latest revision of its item.
        tcs::create_revision(d, "ItemRevision", "A", "leaf");
        // The view belongs to the item and the view revision to one revision of it. The tests open
        // windows on either, so both tags are kept.
        view = tcs::create_bom_view(p, "PSBOMView", "P-view");
        bvr = tcs::create_bom_view_revision(view, p_a, "PSBOMViewRevision", "P/A-bom");
        // After the component come quantity, sequence number and wastage, read back below as
        // bl_quantity, bl_sequence_no and wastage. The component is the item, not one of its
        // revisions.
        tcs::add_bom_line(bvr, {c1, "2", "10", "0.1"});
        tcs::add_bom_line(bvr, {c2, "", "20", ""});
        tag_t c1_view = tcs::create_bom_view(c1, "PSBOMView", "C1-view");
        tcs::add_bom_line(tcs::create_bom_view_revision(c1_view, c1_a, "PSBOMViewRevision", "C1/A-bom"),
                          {d, "3", "10", ""});
    }
    void TearDown() override { tcs::reset(); }

    // Copies the answer and frees the platform's block, so the tests can demand that no memory is
    // left outstanding. A null answer and an empty one both come back as an empty string; a failed
    // call is reported by the expectation.
    std::string text(tag_t line, const char *property) {
        char *value = nullptr;
        EXPECT_EQ(AOM_ask_value_string(line, property, &value), ITK_ok) << property;
        std::string out = value ? value : "";
        MEM_free(value);
        return out;
    }
    tag_t object(tag_t line) {
        tag_t revision = NULLTAG;
        EXPECT_EQ(AOM_ask_value_tag(line, "bl_line_object", &revision), ITK_ok);
        return revision;
    }
    // Copies the array into a vector and frees it. A count of 0 with a null array is an empty
    // range and gives an empty vector.
    std::vector<tag_t> children(tag_t line) {
        int count = 0;
        tag_t *lines = nullptr;
        EXPECT_EQ(BOM_line_ask_all_child_lines(line, &count, &lines), ITK_ok);
        std::vector<tag_t> out(lines, lines + count);
        MEM_free(lines);
        return out;
    }
    // Opens a window on a structure and gives back its top line. The window goes to the caller,
    // who must close it.
    tag_t open(tag_t structure, tag_t *window) {
        EXPECT_EQ(BOM_create_window(window), ITK_ok);
        tag_t top = NULLTAG;
        EXPECT_EQ(BOM_set_window_top_line_bvr(*window, structure, &top), ITK_ok);
        return top;
    }

    tag_t p, p_a, c1, c1_a, c2, c2_a, d, view, bvr;
};

TEST_F(Structures, AWindowShowsTheStructureFromItsTopLineDown) {
    tag_t window = NULLTAG;
    tag_t top = open(bvr, &window);
    tag_t asked = NULLTAG;
    EXPECT_EQ(BOM_ask_window_top_line(window, &asked), ITK_ok);
    // Asking for the top line gives the very tag that setting it gave, not a second line for the
    // same revision.
    EXPECT_EQ(asked, top);
    EXPECT_EQ(text(top, "bl_item_item_id"), "P");
    EXPECT_EQ(text(top, "bl_rev_item_revision_id"), "A");
    EXPECT_EQ(object(top), p_a);
    EXPECT_EQ(text(top, "bl_quantity"), "") << "the top line has no occurrence";

    std::vector<tag_t> lines = children(top);
    // Fatal on purpose: the loop indexes `expected` by line, and lines[0] and lines[1] are used
    // after it.
    ASSERT_EQ(lines.size(), 2u);
    const struct {
        const char *id, *quantity, *sequence, *wastage;
    } expected[] = {{"C1", "2", "10", "0.1"}, {"C2", "", "20", ""}};
    // The lines are expected in the order they were added, which is also the order of their
    // sequence numbers, 10 before 20.
    for (std::size_t i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(text(lines[i], "bl_item_item_id"), expected[i].id);
        EXPECT_EQ(text(lines[i], "bl_rev_item_revision_id"), "A");
        EXPECT_EQ(text(lines[i], "bl_quantity"), expected[i].quantity);
        EXPECT_EQ(text(lines[i], "bl_sequence_no"), expected[i].sequence);
        EXPECT_EQ(text(lines[i], "wastage"), expected[i].wastage);
    }
    EXPECT_EQ(object(lines[0]), c1_a);
    // Compares tags, so a second question that made new lines for the same components would fail
    // here.
    EXPECT_EQ(children(top), lines) << "children are made once";
    std::vector<tag_t> below = children(lines[0]);
    ASSERT_EQ(below.size(), 1u);
    EXPECT_EQ(text(below[0], "bl_item_item_id"), "D");
    EXPECT_EQ(text(below[0], "bl_quantity"), "3");
    // A component without a structure answers with success and no lines; children() itself expects
    // ITK_ok.
    EXPECT_TRUE(children(lines[1]).empty());

    char *value = nullptr;
    // An unknown property and a known one asked as the wrong type are told apart: bl_quantity
    // exists, but it holds text and not a tag.
    EXPECT_EQ(AOM_ask_value_string(top, "bl_no_such", &value), tcs::err::no_such_property);
    tag_t revision = NULLTAG;
    EXPECT_EQ(AOM_ask_value_tag(top, "bl_quantity", &revision), tcs::err::wrong_value_type);
    EXPECT_EQ(BOM_close_window(window), ITK_ok);
    // The helpers free what they get, and the two refused calls above are not followed by a free,
    // so this also proves that a refusal hands out no block.
    EXPECT_EQ(tcs::memory_outstanding().blocks, 0u);
}

// The default revision rule: each component shows the latest revision of
// its item and expands into that revision's structure.
TEST_F(Structures, AComponentShowsTheLatestRevisionOfItsItem) {
    // Made after P/A's lines were added in SetUp. Those lines name the item C1, so B is expected
    // to show without any change to P/A.
    tag_t c1_b = tcs::create_revision(c1, "ItemRevision", "B", "first");
    tcs::add_bom_line(tcs::create_bom_view_revision(tcs::bom_views_of(c1)[0], c1_b, "PSBOMViewRevision", "C1/B-bom"),
                      {c2, "5", "10", ""});
    tag_t window = NULLTAG;
    std::vector<tag_t> lines = children(open(bvr, &window));
    EXPECT_EQ(object(lines[0]), c1_b);
    EXPECT_EQ(text(lines[0], "bl_rev_item_revision_id"), "B");
    // The structures of the two revisions differ on purpose: C1/A holds D and C1/B holds C2.
    // Finding C2 shows that the expansion follows the revision shown and does not stay with A.
    std::vector<tag_t> below = children(lines[0]);
    ASSERT_EQ(below.size(), 1u);
    EXPECT_EQ(text(below[0], "bl_item_item_id"), "C2");
    BOM_close_window(window);
}

// A BOM view is not a BOM view revision; given one, the window opens the
// structure of the view's latest revision.
TEST_F(Structures, ABomViewOpensTheStructureOfItsLatestRevision) {
    tag_t p_b = tcs::create_revision(p, "ItemRevision", "B", "top");
    // P/B gets a single line where P/A has two, so the number of children already tells which
    // revision's structure was opened.
    tcs::add_bom_line(tcs::create_bom_view_revision(view, p_b, "PSBOMViewRevision", "P/B-bom"), {d, "1", "10", ""});
    tag_t window = NULLTAG;
    tag_t top = open(view, &window);
    EXPECT_EQ(object(top), p_b);
    ASSERT_EQ(children(top).size(), 1u);
    EXPECT_EQ(text(children(top)[0], "bl_item_item_id"), "D");

    // The window is already showing P/B when these are tried. A view without a structure and an
    // item revision are real objects of no use here and give bad_call; NULLTAG is no object and
    // gives invalid_tag.
    const struct {
        tag_t structure;
        int status;
    } refused[] = {
        {tcs::create_bom_view(c2, "PSBOMView", "C2-view"), tcs::err::bad_call},  // a view without structure
        {p_a, tcs::err::bad_call},
        {NULLTAG, tcs::err::invalid_tag},
    };
    for (const auto &r : refused) {
        // Starts as something other than NULLTAG, so the check below proves that the refused call
        // itself cleared the output.
        tag_t line = 1;
        EXPECT_EQ(BOM_set_window_top_line_bvr(window, r.structure, &line), r.status);
        EXPECT_EQ(line, NULLTAG);
    }
    BOM_close_window(window);
}

TEST_F(Structures, ClosingAWindowEndsItsLinesAndIsHeard) {
    std::vector<tcs::Event::Kind> heard;
    // The listener writes to the local `heard` through a reference, so it has to be taken off
    // before the test returns; TearDown would come too late, when `heard` is already gone. Other
    // kinds of events are passed over.
    tcs::set_event_listener([&](const tcs::Event &e) {
        if (e.kind == tcs::Event::Kind::window_opened || e.kind == tcs::Event::Kind::window_closed)
            heard.push_back(e.kind);
    });
    tag_t window = NULLTAG;
    tag_t top = open(bvr, &window);
    EXPECT_EQ(tcs::open_bom_windows(), std::vector<tag_t>{window});
    std::vector<tag_t> lines = children(top);
    EXPECT_EQ(BOM_close_window(window), ITK_ok);
    EXPECT_TRUE(tcs::open_bom_windows().empty());
    char *value = nullptr;
    // After the close every tag the window gave out is dead: a child line, the top line and the
    // window itself each answer invalid_tag.
    EXPECT_EQ(AOM_ask_value_string(lines[0], "bl_item_item_id", &value), tcs::err::invalid_tag);
    int count = 0;
    tag_t *none = nullptr;
    EXPECT_EQ(BOM_line_ask_all_child_lines(top, &count, &none), tcs::err::invalid_tag);
    EXPECT_EQ(BOM_close_window(window), tcs::err::invalid_tag);
    tag_t asked = NULLTAG;
    EXPECT_EQ(BOM_ask_window_top_line(window, &asked), tcs::err::invalid_tag);
    // Exactly two events although BOM_close_window was called twice: the second, refused close is
    // not announced.
    EXPECT_EQ(heard, (std::vector<tcs::Event::Kind>{tcs::Event::Kind::window_opened, tcs::Event::Kind::window_closed}));
    tcs::set_event_listener({});
}

TEST_F(Structures, EachWindowFunctionCanFailAsArmed) {
    tag_t window = NULLTAG, top = NULLTAG;
    // The fault is armed for the first call from now and strikes once, so each function is seen
    // failing without effect and, for create and close, the same call then succeeds.
    tcs::arm_fault("BOM_create_window", 1, 515111);
    EXPECT_EQ(BOM_create_window(&window), 515111);
    EXPECT_EQ(window, NULLTAG);
    EXPECT_TRUE(tcs::open_bom_windows().empty());
    ASSERT_EQ(BOM_create_window(&window), ITK_ok);
    tcs::arm_fault("BOM_set_window_top_line_bvr", 1, 515111);
    EXPECT_EQ(BOM_set_window_top_line_bvr(window, bvr, &top), 515111);
    EXPECT_EQ(top, NULLTAG);
    tcs::arm_fault("BOM_close_window", 1, 515111);
    // The failure comes before any effect: the window is still listed, and the next close can end
    // it properly.
    EXPECT_EQ(BOM_close_window(window), 515111);
    EXPECT_EQ(tcs::open_bom_windows().size(), 1u) << "a refused close leaves the window open";
    EXPECT_EQ(BOM_close_window(window), ITK_ok);
}

TEST(Units, AnItemIsCountedInItsUnitOrInNone) {
    // These tests have no fixture, so each empties the substitute's state itself.
    tcs::reset();
    tag_t kg = tcs::create_unit_of_measure("kg");
    tag_t weighed = tcs::create_item("Item", "W", "weighed");
    tag_t counted = tcs::create_item("Item", "N", "counted");
    tcs::set_unit_of_measure(weighed, kg);
    // Starts as something other than NULLTAG, so the first question shows that the call writes its
    // answer. Having no unit is a success with NULLTAG, not an error.
    tag_t unit = 1;
    EXPECT_EQ(ITEM_ask_unit_of_measure(counted, &unit), ITK_ok);
    EXPECT_EQ(unit, NULLTAG);
    EXPECT_EQ(ITEM_ask_unit_of_measure(weighed, &unit), ITK_ok);
    EXPECT_EQ(unit, kg);
    char *symbol = nullptr;
    EXPECT_EQ(UOM_ask_symbol(unit, &symbol), ITK_ok);
    EXPECT_STREQ(symbol, "kg");
    MEM_free(symbol);
    // Both tags exist but are of the wrong kind: an item is not a unit, and a unit is not an item.
    // Each function refuses the other's object as invalid_tag.
    EXPECT_EQ(UOM_ask_symbol(weighed, &symbol), tcs::err::invalid_tag);
    EXPECT_EQ(ITEM_ask_unit_of_measure(kg, &unit), tcs::err::invalid_tag);
    EXPECT_EQ(tcs::memory_outstanding().blocks, 0u);
}

// The forms are attached by the relation IMAN_master_form but read through the property
// IMAN_master_form_rev; the two names are not interchangeable.
TEST(MasterForms, ARevisionListsItsMasterFormsUnderIMAN_master_form_rev) {
    tcs::reset();
    tag_t item = tcs::create_item("Item", "P", "part");
    tag_t with = tcs::create_revision(item, "ItemRevision", "A", "part");
    tag_t without = tcs::create_revision(item, "ItemRevision", "B", "part");
    tag_t form = tcs::create_object("ItemRevision Master", "P/A-master");
    tcs::add_relation(with, "IMAN_master_form", form);
    // A second object under another relation, which must not turn up among the master forms.
    tcs::add_relation(with, "IMAN_specification", tcs::create_object("Text", "P/A-text"));
    const struct {
        tag_t revision;
        std::vector<tag_t> forms;
    } cases[] = {{with, {form}}, {without, {}}};
    for (const auto &c : cases) {
        // Starts at -1, which no answer can be, so the revision without forms has to report its 0
        // itself.
        int count = -1;
        tag_t *forms = nullptr;
        EXPECT_EQ(AOM_ask_value_tags(c.revision, "IMAN_master_form_rev", &count, &forms), ITK_ok);
        EXPECT_EQ(std::vector<tag_t>(forms, forms + count), c.forms);
        MEM_free(forms);
    }
    int count = 0;
    tag_t *forms = nullptr;
    // A revision without forms and an object without the property differ: the first succeeds with
    // an empty list, the second is an error.
    EXPECT_EQ(AOM_ask_value_tags(item, "IMAN_master_form_rev", &count, &forms), tcs::err::no_such_property)
        << "an item has no such property";
}

}  // namespace
