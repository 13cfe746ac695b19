// Building the transfer tests' site through the substitute's host interface.
#include "transfer_site.hpp"

#include <sqlite3.h>

#include <epm/epm.h>
#include <ocisub/handles.hpp>

#include "captured_output.hpp"
#include "erp_handlers.h"
#include "oci_session.h"

namespace transfer_test {

// Builds a site on the server substitute on which one transfer handler can run from start to
// finish, and reads back what it did. SetUp registers the handlers, types, user and login
// preferences and starts recording database events. A test then makes parts, structures and a
// workflow, and calls run, which drops the earlier records first, so console and statements
// describe the latest run. The outcome is checked through statement_list or, past the handler's
// own connection, through rows, which opens the staging database with SQLite.
date_t date(const char *text) {
    date_t d{};
    EXPECT_TRUE(tcs::parse_date(text, d)) << text;
    return d;
}

void TransferSite::SetUp() {
    StagingDatabase::SetUp();
    syslog_path = testsupport::fresh_server_with_syslog(identifier);
    const struct {
        const char *name;
        EPM_action_handler_t function;
    } handlers[] = {{"bq-erp-send-items", erp_send_items_handler}, {"bq-erp-send-boms", erp_send_boms_handler},
                    {"bq-qz-send-items", qz_send_items_handler},   {"bq-qz-send-boms", qz_send_boms_handler},
                    {"wv-erp-send-items", wv_send_items_handler},  {"wv-erp-send-boms", wv_send_boms_handler}};
    for (const auto &h : handlers) EPM_register_action_handler(h.name, h.name, h.function);
    for (const char *type :
         {"BQ2_materials", "BQ2_auxiliary", "BQ2_powder", "BQ2_rawpowder", "WV3_YCL", "WV3_CP", "WV3_BCP"}) {
        tcs::define_type(type, "Item", type);
        // The revision type is the item type's name plus "Revision"; add_part and add_revision
        // build the name the same way, so the two must stay in step.
        tcs::define_type(std::string(type) + "Revision", "ItemRevision", std::string(type) + "Revision");
    }
    tag_t group = tcs::create_group("工程部");
    zhangsan = tcs::create_user("zhangsan", "张三", {group});
    tcs::login(zhangsan, group);
    // Both deployments log in to the same staging database; the three values stand in the order
    // user, password, identifier.
    for (const char *login : {"BQ2_ERP_DB_Login_Info", "WV3_ERP_DB_Login_Info"})
        tcs::define_preference(login, tcs::Scope::site, {user, password, identifier});
    // The listener holds this fixture's address, so it must not outlive the test; TearDown takes
    // it off before anything else.
    ocisub::set_event_listener([this](const ocisub::Event &e) {
        database_events.push_back(e);
        if (e.kind == ocisub::Event::Kind::statement || e.kind == ocisub::Event::Kind::commit) statements.push_back(e);
    });
}

void TransferSite::TearDown() {
    ocisub::set_event_listener({});
    // A handler may leave its session open. It is closed while the staging database still exists,
    // and what oci_quit prints is kept out of the test's output.
    if (ociHandle.open) {
        testsupport::CapturedStdout quiet;
        oci_quit();
    }
    tcs::reset();
    StagingDatabase::TearDown();
}

tag_t TransferSite::add_part(const std::string &id, const std::string &type, const Form *form,
                             const std::string &unit) {
    tag_t item = tcs::create_item(type, id, id + "-name");
    if (!unit.empty()) {
        // Parts with the same unit share one unit object; it is created only when the lookup finds
        // none.
        tag_t uom = tcs::find_object("unit:" + unit);
        tcs::set_unit_of_measure(item, uom ? uom : tcs::create_unit_of_measure(unit));
    }
    tag_t revision = tcs::create_revision(item, type + "Revision", "A", id);
    // A null form leaves the revision without the relation, whereas an empty Form still attaches a
    // master form, one with no properties.
    if (form) {
        tag_t master = tcs::create_object("ItemRevision Master", id + "/A-master");
        for (const auto &property : *form) tcs::put_property(master, property.first, property.second);
        tcs::add_relation(revision, "IMAN_master_form", master);
    }
    return revision;
}

tag_t TransferSite::add_revision(const std::string &id, const std::string &rev) {
    tag_t item = tcs::find_object(id);
    return tcs::create_revision(item, tcs::type_name_of(item) + "Revision", rev, id);
}

tag_t TransferSite::add_structure(tag_t revision, const std::vector<tcs::BomOccurrence> &lines) {
    // A view belongs to the item, not the revision, so the way leads from the revision to its item
    // first. A second revision of that item reuses the first view and gets its own view revision
    // in it.
    tag_t item = std::get<tag_t>(tcs::stored_property(revision, "items_tag")->items[0]);
    std::vector<tag_t> views = tcs::bom_views_of(item);
    tag_t view = views.empty() ? tcs::create_bom_view(item, "PSBOMView", tcs::reference_of(item) + "-view") : views[0];
    tag_t bvr =
        tcs::create_bom_view_revision(view, revision, "PSBOMViewRevision", tcs::reference_of(revision) + "-bom");
    for (const tcs::BomOccurrence &l : lines) tcs::add_bom_line(bvr, l);
    return view;
}

tcs::BomOccurrence TransferSite::line(const std::string &child_id, const std::string &quantity,
                                      const std::string &sequence, const std::string &wastage) {
    // The child is looked up by its id here, so it has to be added before the line is made.
    return {tcs::find_object(child_id), quantity, sequence, wastage};
}

tag_t TransferSite::workflow(const std::vector<tag_t> &targets) {
    // The object count serves as a number for the name: with 12 objects on the server the job is
    // "job12".
    tag_t root = tcs::create_job("job" + std::to_string(tcs::all_objects().size()));
    for (tag_t target : targets) tcs::add_attachment(root, target, EPM_target_attachment);
    return root;
}

int TransferSite::run(const char *handler, tag_t task, const std::vector<std::string> &arguments) {
    statements.clear();
    database_events.clear();
    testsupport::CapturedStdout captured;
    // An empty status means the handler gave none. That is recorded as a failure and returned as
    // -1; a fatal assertion could not be used in a function that returns a value.
    std::optional<int> status = tcs::run_handler(handler, task, arguments);
    console = captured.take();
    EXPECT_TRUE(status.has_value()) << handler;
    return status.value_or(-1);
}

std::vector<std::string> TransferSite::statement_list() const {
    std::vector<std::string> out;
    for (const ocisub::Event &e : statements) {
        if (e.kind == ocisub::Event::Kind::commit) {
            out.push_back("COMMIT");
            continue;
        }
        const std::string &sql = e.sql;
        bool update = sql.rfind("UPDATE ", 0) == 0, insert = sql.rfind("INSERT INTO ", 0) == 0;
        if (!update && !insert) {
            out.push_back(sql);
            continue;
        }
        // 7 and 12 are the lengths of the two prefixes. In "INSERT INTO BOM_TABLE (" the next
        // space is at 21, so the nine characters from 12 on are the table.
        std::size_t from = update ? 7 : 12;
        std::string table = sql.substr(from, sql.find(' ', from) - from);
        std::string text = (update ? "UPDATE " : "INSERT ") + table;
        // The keys of an insert: parent and component of a BOM row (in the
        // same places in every BOM table), number and revision of a part row.
        bool bom = table.find("BOM") != std::string::npos;
        // An update keeps its binds except :2. An insert into PART_INFO_TABLE, whose name has no
        // "BOM" in it, keeps :1 and :3, which gives "INSERT PART_INFO_TABLE P A".
        for (const auto &[name, value] : e.binds)
            if (update ? name != ":2" : (bom ? name == ":2" || name == ":4" : name == ":1" || name == ":3"))
                text += " " + value;
        out.push_back(text);
    }
    return out;
}

void TransferSite::expect_nothing_left() const {
    EXPECT_EQ(ocisub::live_handle_count(), 0u);
    EXPECT_EQ(tcs::memory_outstanding().blocks, 0u);
    EXPECT_TRUE(tcs::open_bom_windows().empty());
}

std::vector<std::vector<std::string>> TransferSite::rows(const std::string &sql) const {
    std::vector<std::vector<std::string>> out;
    sqlite3 *db = nullptr;
    sqlite3_stmt *stmt = nullptr;
    // This is a connection of its own, so it sees only what has been committed. When opening fails
    // nothing is prepared, and the message still comes from db.
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK &&
        sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) == SQLITE_OK) {
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            std::vector<std::string> row;
            for (int c = 0; c < sqlite3_column_count(stmt); ++c) {
                const unsigned char *text = sqlite3_column_text(stmt, c);
                // SQLite returns a null pointer for NULL, which keeps it apart from an empty text.
                // The text is copied because the next step invalidates the pointer.
                row.push_back(text ? reinterpret_cast<const char *>(text) : "<null>");
            }
            out.push_back(row);
        }
    } else {
        ADD_FAILURE() << sql << ": " << sqlite3_errmsg(db);
    }
    // The statement goes before the connection, since sqlite3_close refuses to close while one is
    // left; finalizing a null statement does nothing.
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return out;
}

std::string TransferSite::staging_contents() const {
    std::string text;
    // Tables by name and rows by rowid give a fixed order, so two snapshots can be compared as
    // strings. A row of P and NULL reads "P|<null>|".
    for (const auto &table : rows("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'OCISUB%' "
                                  "ORDER BY name")) {
        text += "[" + table[0] + "]\n";
        for (const auto &row : rows("SELECT * FROM " + table[0] + " ORDER BY rowid")) {
            for (const std::string &value : row) text += value + "|";
            text += "\n";
        }
    }
    return text;
}

}  // namespace transfer_test
