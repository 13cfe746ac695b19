// Test support for the third deployment's units: a server holding the
// site's types, with the actions hooked on the messages dn_itk hooks them
// on, and the console of what runs.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <tc/tc.h>
#include <tccore/method.h>
#include <tcserver/host.hpp>

#include "captured_output.hpp"
#include "dn_extensions.h"

namespace dntest {

class DnSite : public ::testing::Test {
protected:
    void SetUp() override {
        testsupport::fresh_server_with_syslog(::testing::UnitTest::GetInstance()->current_test_info()->name());
        for (const char *type : {"PQ3_XXM", "PQ3_GYT", "PQ3_ZPT", "PQ3_LJT", "PQ3_MJ"}) {
            tcs::define_type(type, "Item", "");
            tcs::define_type(std::string(type) + "Revision", "ItemRevision", "");
        }
        tcs::define_type("PQ3_XXMSub", "PQ3_XXM", "");
        tcs::declare_type_property("PQ3_XXM", "pq3_khdh", tcs::Kind::text, true);
        tcs::declare_type_property("PQ3_GYTRevision", "PQ3_MUJT", tcs::Kind::tag, true);
        tcs::declare_type_property("PQ3_GYTRevision", "PQ3_JIANJT", tcs::Kind::tag, true);
        tcs::declare_type_property("PQ3_ZPTRevision", "last_mod_date", tcs::Kind::date, false);
        tcs::define_type("MVR6_ProgramInfo", "WorkspaceObject", "");
        tcs::define_error_text(919120, "duplicate customer codes:\n%1$");
        hook("Item", nullptr, "ITEM_create", PQ3_create_item_post);
        hook("BOMWindow", nullptr, "BOMWindow_save", PQ3_bom_save);
        hook("PQ3_GYTRevision", "PQ3_MUJT", "PROP_set_value_tags", PQ3_post_prop_set_MJ);
        hook("PQ3_GYTRevision", "PQ3_JIANJT", "PROP_set_value_tags", PQ3_post_prop_set_JJ);
        hook("PQ3_ZPTRevision", "last_mod_date", "PROP_set_value_date", PQ3_mod_date);
        METHOD_id_t method{0};
        METHOD_register_prop_method("MVR6_ProgramInfo", "", "PROP_ask_value_string", PQ3_regist_runtime_prop, nullptr,
                                    &method);
    }

    void TearDown() override {
        EXPECT_EQ(tcs::memory_outstanding().blocks, 0u) << "platform memory left outstanding";
        EXPECT_EQ(tcs::memory_outstanding().bad_frees, 0u);
        tcs::reset();
    }

    // What the console showed while `run` ran.
    template <typename Run>
    std::string console_of(Run run) {
        testsupport::CapturedStdout captured;
        run();
        return captured.take();
    }

    // An item with its revision A of the item type's own revision type.
    tag_t item(const std::string &type, const std::string &id, const std::string &name) {
        tag_t made = tcs::create_item(type, id, name);
        tcs::create_revision(made, tcs::find_type(type + "Revision") ? type + "Revision" : "ItemRevision", "A", name);
        return made;
    }
    tag_t revision(const std::string &id) { return tcs::find_object(id + "/A"); }

private:
    void hook(const char *type, const char *prop, const char *message, METHOD_function_t action) {
        METHOD_id_t method{0};
        int status =
            prop ? METHOD_find_prop_method(type, prop, message, &method) : METHOD_find_method(type, message, &method);
        ASSERT_EQ(status, ITK_ok);
        ASSERT_EQ(METHOD_add_action(method, METHOD_post_action_type, action, nullptr), ITK_ok);
    }
};

// Four lines of a report of a failed call under `unit`, the third through
// TC_printf; the line number is the source's.
inline bool reports(const std::string &console, const std::string &call, int status, const std::string &unit) {
    std::string head = call + "  returns [" + std::to_string(status) + "]\n";
    std::size_t at = console.find(head);
    return at != std::string::npos && console.find("  in file [" + unit + "], line [", at) != std::string::npos;
}

}  // namespace dntest
