// A sweep's table as the tests read it: its case rows, " case  call  nth
// verdict", and the faults the probe library plants (sweep_probe.cpp).
#pragma once

#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace sweeptest {

struct TableRow {
    std::string call;     // "FUNCTION nth"
    std::string verdict;  // the rest of the row
};

// The case rows in the table's order; every other line is passed over.
inline std::vector<TableRow> table_rows(const std::string &table) {
    std::vector<TableRow> rows;
    std::istringstream lines(table);
    for (std::string line; std::getline(lines, line);) {
        int number = 0, nth = 0, consumed = 0;
        char function[128] = "";
        if (std::sscanf(line.c_str(), " %d %127s %d %n", &number, function, &nth, &consumed) == 3 && consumed > 0)
            rows.push_back(
                {std::string(function) + " " + std::to_string(nth), line.substr(static_cast<std::size_t>(consumed))});
    }
    return rows;
}

// The verdicts by "FUNCTION nth".
inline std::map<std::string, std::string> verdicts_by_call(const std::string &table) {
    std::map<std::string, std::string> verdicts;
    for (const TableRow &row : table_rows(table)) verdicts[row.call] = row.verdict;
    return verdicts;
}

// The probe's planted faults, by "FUNCTION nth", and the verdict each case
// begins with; every other case of a probe sweep is clean.
inline const std::map<std::string, std::string> PLANTED_FAULTS = {
    {"AOM_set_value_string 1", "broken"}, {"AOM_save 1", "broken"},         {"AOM_ask_value_string 2", "broken"},
    {"AOM_ask_value_string 3", "broken"}, {"TCTYPE_find_type 1", "broken"}, {"AOM_ask_value_string 4", "broken"},
    {"AOM_ask_value_string 5", "crashed"}};

}  // namespace sweeptest
