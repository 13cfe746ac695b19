// Test support for tests that run the project's programs as a user would:
// a program started directly with its arguments, each passed whole (no
// shell reads them), its output in files of the test's choosing, and a
// file's whole content.
#pragma once

#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace testsupport {

// Starts argv[0] with the arguments after it and waits for it to end. Its
// standard output goes to the file `output`, its standard error to the
// file `errors` (both made anew; one file for both when the names are the
// same), and its standard input is the null device. Gives the exit status,
// or nothing when the program did not end normally: it could not be started
// (nor its files opened), or on POSIX a signal ended it.
//
// On POSIX a name without a folder is looked for on the search path; on
// Windows argv[0] names the program's file, extension included, and the
// texts are in the ANSI code page, in which a program's main gets them back.
//
// `environment` names variables the program gets with the values given, in
// place of the test's own; the rest of its environment is the test's.
struct Variable {
    std::string name, value;
};
std::optional<int> run_program(const std::vector<std::string> &argv, const std::string &output,
                               const std::string &errors, const std::vector<Variable> &environment = {});

// The same, with standard output and standard error together in one file.
inline std::optional<int> run_program(const std::vector<std::string> &argv, const std::string &output) {
    return run_program(argv, output, output);
}

inline std::string read_all(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace testsupport
