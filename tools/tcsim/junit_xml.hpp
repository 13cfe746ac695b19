// junit.xml, the results file that CI servers read: one test suite of test
// cases, each passed or failed with a message. Written by `tcsim run` (a
// case per part and per expectation) and `tcsim sweep` (a case per case).
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace tcsim {

struct JunitCase {
    std::string classname;               // UTF-8; the scenario, so that a CI server groups the cases by it
    std::string name;                    // UTF-8
    std::optional<std::string> failure;  // the message of a failed case
    std::string details;                 // the failure's text: what a person reads first
};

// The whole file: <testsuites> with one <testsuite> named `suite`.
std::string junit_document(const std::string &suite, const std::vector<JunitCase> &cases);

// Text fit for XML: markup characters escaped, and characters XML 1.0 cannot
// hold (control characters other than tab and line ends) as U+FFFD.
std::string xml_text(const std::string &text);

}  // namespace tcsim
