// stamper.hpp - what the three stand-in stamping programs have in common:
// their command line, their exit statuses and the checks made before a
// document is touched.
#pragma once

#include "file_format.hpp"
#include "sign_data.hpp"

#include <string>

// Exit statuses, the same for every stand-in.
enum StampExit {
    STAMP_DONE = 0,           // stamped, or nothing to stamp
    STAMP_USAGE = 1,          // not exactly two arguments
    STAMP_NOT_EDITABLE = 2,   // a format this program does not edit; file unchanged
    STAMP_BAD_SIGN_DATA = 3,  // sign data file unreadable or not GBK; file unchanged
    STAMP_FAILED = 4,         // document damaged or not writable; file unchanged
};

struct Stamper {
    const char *program;  // the name it is started by, for messages
    FileFormat format;    // the one container format it edits
    // Stamps the document in place. On failure returns a StampExit with the
    // reason in error, and the document is as it was.
    StampExit (*stamp)(const std::string &path, const SignData &data, std::string &error);
};

// The whole program: stamper DOCUMENT SIGN_DATA_FILE.
int run_stamper(const Stamper &stamper, int argc, char **argv);
