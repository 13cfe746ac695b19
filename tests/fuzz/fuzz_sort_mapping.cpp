// Fuzzes parse_sort_mapping (site_dn/dn_extensions.h), the reader of the
// "PQsortmapping" values, with up to 64 values of any bytes (one per line of
// the input). Properties: no more entries than values, in the values' order;
// no field holds its separator outside a GBK double-byte character; each
// entry is read off one value that holds its fields in their order: prefix,
// top class name and id, then every rule's four fields.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "dn_extensions.h"

namespace {

const std::size_t MAX_VALUES = 64;

bool holds_outside_characters(const std::string &field, const char *separators) {
    for (std::size_t i = 0; i < field.size(); ++i) {
        for (const char *s = separators; *s; ++s)
            if (field[i] == *s) return true;
        if (static_cast<unsigned char>(field[i]) >= 0x81 && static_cast<unsigned char>(field[i]) <= 0xFE &&
            i + 1 < field.size())
            ++i;
    }
    return false;
}

std::vector<const std::string *> fields_of(const sort_mapping_entry &entry) {
    std::vector<const std::string *> fields = {&entry.prefix, &entry.top_class_name, &entry.top_class_id};
    for (const sort_child_rule &rule : entry.rules)
        fields.insert(fields.end(), {&rule.first_field, &rule.class_name, &rule.class_id, &rule.fourth_field});
    return fields;
}

void check_separators(const sort_mapping_entry &entry) {
    const std::vector<const std::string *> fields = fields_of(entry);
    for (std::size_t i = 0; i < fields.size(); ++i)
        if (holds_outside_characters(*fields[i], i < 3 ? "&/" : ":|/")) std::abort();
}

bool holds_in_order(const std::string &value, const sort_mapping_entry &entry) {
    std::size_t at = 0;
    for (const std::string *field : fields_of(entry)) {
        at = value.find(*field, at);
        if (at == std::string::npos) return false;
        at += field->size();
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    std::vector<std::string> values;
    const std::string input(reinterpret_cast<const char *>(data), size);
    for (std::size_t from = 0; from <= input.size() && values.size() < MAX_VALUES;) {
        std::size_t end = input.find('\n', from);
        if (end == std::string::npos) end = input.size();
        values.push_back(input.substr(from, end - from));
        from = end + 1;
    }

    const std::vector<sort_mapping_entry> entries = parse_sort_mapping(values);
    if (entries.size() > values.size()) std::abort();
    std::size_t v = 0;  // entries keep the values' order
    for (const sort_mapping_entry &entry : entries) {
        check_separators(entry);
        while (v < values.size() && !holds_in_order(values[v], entry)) ++v;
        if (v == values.size()) std::abort();
        ++v;
    }
    return 0;
}
