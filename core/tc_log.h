// The only output routines of the extension libraries: console and system
// log lines, and the two forms of report after a failed platform call.
#ifndef CORE_TC_LOG_H
#define CORE_TC_LOG_H

// Written before and after the start and end lines of every handler.
#define BANNER_LINE "=========================================================\n"

// Console and system log, the composed text verbatim, at most 1023 characters.
void log_msg(const char *format, ...) __attribute__((format(printf, 1, 2)));

// Console and the process-wide log file; without an open log file only the
// "*!Error!*: Log File Not Exist" line appears.
void log_file_msg(const char *format, ...) __attribute__((format(printf, 1, 2)));

// Four console lines about a failed call; the caller goes on.
void report_itk_failure(int status, const char *call_text, const char *unit, int line);

// Two lines on the console and in the system log; returns `status`, which the
// caller returns at once (see RETURN_ITK_FAILURE).
int return_itk_failure(int status, const char *call_text, const char *unit, int line);

// Call sites name their own unit through a `UNIT` constant of the file.
#define REPORT_ITK_FAILURE(status, call_text) report_itk_failure((status), (call_text), UNIT, __LINE__)

#define RETURN_ITK_FAILURE(status, call_text)                                                      \
    do {                                                                                           \
        int rif_status_ = (status);                                                                \
        if (rif_status_ != 0) return return_itk_failure(rif_status_, (call_text), UNIT, __LINE__); \
    } while (0)

#endif
