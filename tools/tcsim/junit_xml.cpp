/*
 * Builds a JUnit report as one string: a single suite inside testsuites, with each case either
 * passed or holding one failure. Texts of the caller go through xml_text before they enter the
 * markup.
 */
#include "junit_xml.hpp"

namespace tcsim {

// Fits element content and double-quoted attributes alike. Control characters that XML 1.0 forbids
// become U+FFFD, while bytes from 0x80 up pass unchanged, so UTF-8 input stays UTF-8.
std::string xml_text(const std::string &text) {
    std::string out;
    for (char c : text) {
        unsigned char byte = static_cast<unsigned char>(c);
        if (c == '&')
            out += "&amp;";
        else if (c == '<')
            out += "&lt;";
        else if (c == '>')
            out += "&gt;";
        else if (c == '"')
            out += "&quot;";
        else if (byte < 0x20 && c != '\t' && c != '\n' && c != '\r')
            out += "\xEF\xBF\xBD";
        else
            out += c;
    }
    return out;
}

std::string junit_document(const std::string &suite, const std::vector<JunitCase> &cases) {
    std::size_t failures = 0;
    for (const JunitCase &c : cases) failures += c.failure.has_value();
    // Used on both testsuites and testsuite, whose totals agree because there is one suite.
    std::string counts = " tests=\"" + std::to_string(cases.size()) + "\" failures=\"" + std::to_string(failures) +
                         "\" errors=\"0\" skipped=\"0\"";
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<testsuites" + counts + ">\n";
    xml += "  <testsuite name=\"" + xml_text(suite) + "\"" + counts + ">\n";
    for (const JunitCase &c : cases) {
        xml += "    <testcase classname=\"" + xml_text(c.classname) + "\" name=\"" + xml_text(c.name) + "\"";
        // The details are written only with a failure; a passed case drops them.
        if (!c.failure) {
            xml += "/>\n";
            continue;
        }
        xml += ">\n      <failure message=\"" + xml_text(*c.failure) + "\">" + xml_text(c.details) +
               "</failure>\n    </testcase>\n";
    }
    return xml + "  </testsuite>\n</testsuites>\n";
}

}  // namespace tcsim
