// Fuzzes parse_sign_mapping (signoff/sign_history.h), the reader of the
// sign-off handler's "task=property;task=property" arguments, on one of its
// two tables. Properties: the table never holds more than its capacity; every
// name ends inside its field; an entry is either the empty one of a token
// without "=" or a "task=property" that the value holds; the other table
// stays empty.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <tcserver/host.hpp>

#include "sign_history.h"

namespace {

std::size_t field_length(const char (&field)[SIGN_FIELD_SIZE]) {
    const void *end = std::memchr(field, '\0', SIGN_FIELD_SIZE);
    if (!end) std::abort();
    return static_cast<std::size_t>(static_cast<const char *>(end) - field);
}

void check_table(const signmapping *entries, int count, const std::string &value) {
    if (count < 0 || count > SIGN_TABLE_CAPACITY) std::abort();
    for (int i = 0; i < count; ++i) {
        const std::string task(entries[i].taskname, field_length(entries[i].taskname));
        const std::string property(entries[i].propertyname, field_length(entries[i].propertyname));
        if (task.find_first_of("=;") != std::string::npos || property.find(';') != std::string::npos) std::abort();
        if (task.empty() && property.empty()) continue;
        if (value.find(task + "=" + property) == std::string::npos) std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    // The unit logs every token on standard output; the fuzzer reports on
    // standard error, which stays.
    if (!std::freopen("/dev/null", "w", stdout)) std::abort();
    tcs::set_syslog_path("");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    if (size == 0) return 0;
    const sign_mapping_table table = data[0] & 1 ? SIGN_DATES : SIGN_USER_NAMES;
    // The handler hands over a C string: the value ends at its first zero byte.
    const std::string value(std::string(reinterpret_cast<const char *>(data) + 1, size - 1).c_str());

    clear_sign_tables();
    parse_sign_mapping(value.c_str(), table);

    if (table == SIGN_USER_NAMES) {
        check_table(userinfo_s, userinfoscount, value);
        if (timeinfoscount != 0) std::abort();
    } else {
        check_table(timeinfo_s, timeinfoscount, value);
        if (userinfoscount != 0) std::abort();
    }
    clear_sign_tables();
    return 0;
}
