// junit.xml of a run: a test case per part (start-up and each step), failed
// by what failed the part other than its expectations, and one per
// expectation, failed when it did not hold. The record is masked already.
#include "views/views.hpp"

#include "junit_xml.hpp"

namespace tcsim {

namespace {

const char EXPECTATION_FAILED[] = "expectation failed: ";

std::string part_label(const PartRecord &part) {
    if (!part.number) return "start-up";
    return "step " + std::to_string(part.number) + " " + part.kind + " " + part.summary +
           (part.title.empty() ? "" : " (" + part.title + ")");
}

std::string joined(const std::vector<std::string> &lines) {
    std::string text;
    for (const std::string &l : lines) text += (text.empty() ? "" : "\n") + l;
    return text;
}

}  // namespace

std::string junit_view(const Scenario &scenario, const RunRecord &record, const BaselineVerdict &baseline) {
    std::vector<JunitCase> cases;
    for (const PartRecord &part : record.parts()) {
        std::vector<std::string> problems;
        for (const std::string &p : part.problems)
            if (p.rfind(EXPECTATION_FAILED, 0) != 0) problems.push_back(p);
        JunitCase ran{scenario.path, part_label(part), std::nullopt, ""};
        if (!problems.empty()) {
            ran.failure = problems.front();
            ran.details = joined(problems);
        }
        cases.push_back(ran);
        for (const Check &check : part.checks) {
            JunitCase expectation{scenario.path, part_label(part) + ": " + check.expected, std::nullopt, ""};
            if (!check.held) expectation.failure = expectation.details = EXPECTATION_FAILED + check.expected;
            cases.push_back(expectation);
        }
    }
    if (baseline.asked) cases.push_back(baseline_case(scenario.path, baseline));
    return junit_document("tcsim run " + scenario.path, cases);
}

}  // namespace tcsim
