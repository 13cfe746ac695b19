// A staging database with the session layer's console captured: connect
// logs on quietly, and the end of each test releases whatever the session
// still holds (a refused logon has released its own handles).
#ifndef SESSION_FIXTURE_HPP
#define SESSION_FIXTURE_HPP

#include <functional>
#include <string>

#include "oci_session.h"
#include "staging_fixture.hpp"

// What body wrote to the console.
inline std::string console(const std::function<void()> &body) {
    ::testing::internal::CaptureStdout();
    body();
    return ::testing::internal::GetCapturedStdout();
}

class Session : public StagingDatabase {
protected:
    void connect() {
        int status = -1;
        std::string out = console([&] { status = oci_connect(user, password, identifier.c_str()); });
        ASSERT_EQ(status, 0) << out;
    }

    void TearDown() override {
        if (ociHandle.open) console(oci_quit);
        if (ociHandle.p_env) OCIHandleFree(ociHandle.p_env, OCI_HTYPE_ENV);
        ociHandle = {};
        StagingDatabase::TearDown();
    }
};

#endif
