// Fuzzes the database client's reading of what a statement changed
// (statement_change, what a host hears with each executed statement) on
// any statement text, read twice with other values bound to :1, :2 and
// :NAME. Properties: both reads tell the same operation, table and columns
// in the same order; every value is a bound value or a piece of the text
// as written, and one that is a bound value and no piece of the text is
// the second read's value of the same placeholder.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "ocisub.hpp"

namespace {

using Binds = std::vector<std::pair<std::string, std::string>>;

const Binds first = {{":1", "first-1"}, {":2", "first-2"}, {":NAME", "first-name"}};
const Binds second = {{":1", "second-1"}, {":2", "second-2"}, {":NAME", "second-name"}};

// Where value stands among the first binds; -1 for none.
int bound_at(const std::string &value) {
    for (std::size_t i = 0; i < first.size(); ++i)
        if (first[i].second == value) return static_cast<int>(i);
    return -1;
}

void check_columns(const std::string &sql, const Binds &a, const Binds &b) {
    if (a.size() != b.size()) std::abort();
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i].first != b[i].first) std::abort();
        int bound = bound_at(a[i].second);
        bool written = sql.find(a[i].second) != std::string::npos;
        if (bound < 0 && !written) std::abort();
        if (bound >= 0 && !written && b[i].second != second[static_cast<std::size_t>(bound)].second) std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const std::string sql(reinterpret_cast<const char *>(data), size);
    ocisub::Change a = ocisub::statement_change(sql, first);
    ocisub::Change b = ocisub::statement_change(sql, second);
    if (a.operation != b.operation || a.table != b.table) std::abort();
    if (a.operation == ocisub::Change::Operation::none && (!a.values.empty() || !a.matched.empty())) std::abort();
    check_columns(sql, a.values, b.values);
    check_columns(sql, a.matched, b.matched);
    return 0;
}
