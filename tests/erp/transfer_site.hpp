// The site the transfer tests run on: a fresh server with the item types of
// the two first deployments, a logged-in user, the login values of a fresh
// staging database of the test's own, and helpers that make parts with
// master forms, structures and workflows, run a handler with its console
// captured, and read what the database holds.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include <ocisub/events.hpp>
#include <tcserver/host.hpp>

#include "staging_fixture.hpp"

namespace transfer_test {

// A master form's properties; no form at all when there is none.
typedef std::vector<std::pair<std::string, tcs::Value>> Form;

date_t date(const char *text);

class TransferSite : public StagingDatabase {
protected:
    void SetUp() override;
    void TearDown() override;

    tag_t zhangsan = NULLTAG;  // logged in

    // An item of `type` with one revision "A" (and a master form with these
    // properties unless `form` is null); returns the revision.
    tag_t add_part(const std::string &id, const std::string &type, const Form *form, const std::string &unit = "");
    // A further revision of the item `id`, without master form.
    tag_t add_revision(const std::string &id, const std::string &rev);
    // The structure of `revision` (in its item's BOM view, made when it has
    // none); returns the BOM view.
    tag_t add_structure(tag_t revision, const std::vector<tcs::BomOccurrence> &lines);
    tcs::BomOccurrence line(const std::string &child_id, const std::string &quantity = "1",
                            const std::string &sequence = "10", const std::string &wastage = "");
    // A workflow with these targets; returns its root task.
    tag_t workflow(const std::vector<tag_t> &targets);

    // Runs a transfer handler of bqxe_itk or libwv on the task; its console is left in `console`,
    // the database's statements in `statements`.
    int run(const char *handler, tag_t task, const std::vector<std::string> &arguments = {});
    std::string console;
    std::vector<ocisub::Event> statements;  // statements and commits, as executed
    std::vector<ocisub::Event> database_events;

    // Each statement as its verb, its table and its key values ("UPDATE
    // BOM_TABLE 4 P 0", "INSERT PART_INFO_TABLE P A"); the run time and the
    // columns that are not keys left out.
    std::vector<std::string> statement_list() const;
    // No database handle, platform memory or BOM window left over.
    void expect_nothing_left() const;

    // Every row of sql's result, each column as text ("<null>" for NULL).
    std::vector<std::vector<std::string>> rows(const std::string &sql) const;
    // Every row of every staging table, the client's own tables apart.
    std::string staging_contents() const;

    std::string syslog_path;
};

}  // namespace transfer_test
