// Console, system log and the failure reports. Every text is composed in a
// bounded buffer and then written as plain text, so a "%" that arrives inside
// an argument (a user name, a property value) is never taken as a format.
#include "tc_log.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <tc/emh.h>
#include <tc/tc.h>

#include "site.h"

// Opened by nothing in any deliverable: every log_file_msg call ends in the
// "Log File Not Exist" line.
static FILE *log_file = nullptr;

// Whether the format's one conversion is a "%s" (most lines of a transfer
// name a statement so): *at is where it stands.
static bool single_text_conversion(const char *format, const char **at) {
    const char *percent = std::strchr(format, '%');
    if (!percent || percent[1] != 's' || std::strchr(percent + 2, '%')) return false;
    *at = percent;
    return true;
}

// Appends text to message (of size bytes) from length on, as far as it
// holds; answers the length reached.
static std::size_t append_cut(char *message, std::size_t size, std::size_t length, const char *text, std::size_t n) {
    std::size_t room = size - 1 - length;
    if (n > room) n = room;
    std::memcpy(message + length, text, n);
    return length + n;
}

// The format with its "%s" replaced by text, cut to the buffer as
// vsnprintf cuts it (a null text as glibc prints it).
static void compose_with_text(char *message, std::size_t size, const char *format, const char *at, const char *text) {
    if (!text) text = "(null)";
    std::size_t length = append_cut(message, size, 0, format, static_cast<std::size_t>(at - format));
    length = append_cut(message, size, length, text, std::strlen(text));
    length = append_cut(message, size, length, at + 2, std::strlen(at + 2));
    message[length] = '\0';
}

void log_msg(const char *format, ...) {
    char message[1024];
    va_list args;
    va_start(args, format);
    const char *at = nullptr;
    if (single_text_conversion(format, &at))
        compose_with_text(message, sizeof message, format, at, va_arg(args, const char *));
    else
        std::vsnprintf(message, sizeof message, format, args);
    va_end(args);
    std::fputs(message, stdout);
    TC_write_syslog("%s", message);
}

void log_file_msg(const char *format, ...) {
    if (!log_file) {
        std::fputs("*!Error!*: Log File Not Exist\n", stdout);
        return;
    }
    char message[2000];
    std::memset(message, 0, sizeof message);
    va_list args;
    va_start(args, format);
    std::vsnprintf(message, sizeof message, format, args);
    va_end(args);
    std::printf("%s\n", message);
    std::fprintf(log_file, "%s\n", message);
    std::fflush(log_file);
}

void report_itk_failure(int status, const char *call_text, const char *unit, int line) {
    if (status == ITK_ok) return;
    std::fputs(call_text, stdout);
    std::printf("  returns [%d]\n", status);
    char *error_text = nullptr;
    EMH_ask_error_text(status, &error_text);
    const char *shown = error_text ? error_text : "";
    if (site.error_text_through_tc_printf) {
        std::fflush(stdout);
        TC_printf("  Teamcenter ERROR: [%s]\n", shown);
    } else {
        std::printf("  Teamcenter ERROR: [%s]\n", shown);
    }
    std::printf("  in file [%s], line [%d]\n\n", unit, line);
    if (error_text) MEM_free(error_text);
}

// One report line, written alike to the console and the system log.
static void write_both(const char *format, ...) __attribute__((format(printf, 1, 2)));
static void write_both(const char *format, ...) {
    va_list args;
    va_start(args, format);
    va_list again;
    va_copy(again, args);
    int size = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    char *line = static_cast<char *>(std::malloc(static_cast<std::size_t>(size) + 1));
    if (line) {
        std::vsnprintf(line, static_cast<std::size_t>(size) + 1, format, again);
        std::fputs(line, stdout);
        TC_write_syslog("%s", line);
        std::free(line);
    }
    va_end(again);
}

int return_itk_failure(int status, const char *call_text, const char *unit, int line) {
    if (status == ITK_ok) return ITK_ok;
    char *error_text = nullptr;
    EMH_ask_error_text(status, &error_text);
    write_both("ERROR: %d ERROR MSG: %s.\n", status, error_text ? error_text : "");
    write_both("Function: %s FILE: %s LINE: %d\n", call_text, unit, line);
    if (error_text) MEM_free(error_text);
    return status;
}
