// Starting a program for a test: posix_spawn with file actions on POSIX,
// CreateProcessW on Windows, never a command interpreter.
#include "commands.hpp"

#if defined(_WIN32)
#include <windows.h>

#include <cstdio>
#include <cwchar>

#include "windows_start.hpp"
#else
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>

extern char **environ;
#endif

namespace testsupport {

#if defined(_WIN32)

namespace {

// In the ANSI code page: the one a program's narrow main gets its arguments
// back in, and the one the tests' own paths are in.
bool widen(const std::string &text, std::wstring &wide) {
    wide.clear();
    if (text.empty()) return true;
    int length = static_cast<int>(text.size());
    int n = MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, text.data(), length, nullptr, 0);
    if (n <= 0) return false;
    wide.resize(static_cast<size_t>(n));
    return MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, text.data(), length, &wide[0], n) == n;
}

// A handle closed when it goes out of scope.
class Handle {
public:
    explicit Handle(HANDLE handle = INVALID_HANDLE_VALUE) : handle_(handle) {}
    ~Handle() {
        if (valid()) CloseHandle(handle_);
    }
    Handle(const Handle &) = delete;
    Handle &operator=(const Handle &) = delete;
    bool valid() const { return handle_ && handle_ != INVALID_HANDLE_VALUE; }
    HANDLE get() const { return handle_; }

private:
    HANDLE handle_;
};

// A file the child inherits: the null device to read, or a file made anew
// to write.
HANDLE inheritable_file(const std::string &path, bool for_output) {
    std::wstring wide;
    if (!widen(path, wide)) return INVALID_HANDLE_VALUE;
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    return CreateFileW(wide.c_str(), for_output ? GENERIC_WRITE : GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                       &inheritable, for_output ? CREATE_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// The test's environment block with `environment` in place of its own
// values, for CreateProcessW: NAME=VALUE texts, each ended with a NUL, and a
// NUL after the last. Names compare without regard to case, as Windows does.
bool environment_block(const std::vector<Variable> &environment, std::wstring &block) {
    std::vector<std::wstring> names, entries;
    for (const Variable &v : environment) {
        std::wstring name, value;
        if (!widen(v.name, name) || !widen(v.value, value)) return false;
        names.push_back(name);
        entries.push_back(name + L"=" + value);
    }
    LPWCH own = GetEnvironmentStringsW();
    if (!own) return false;
    for (const wchar_t *entry = own; *entry; entry += wcslen(entry) + 1) {
        const wchar_t *equals = wcschr(entry + 1, L'=');  // "=C:=C:\" names start with "="
        size_t length = equals ? static_cast<size_t>(equals - entry) : wcslen(entry);
        bool replaced = false;
        for (const std::wstring &name : names)
            replaced = replaced || (name.size() == length && _wcsnicmp(name.c_str(), entry, length) == 0);
        if (!replaced) entries.push_back(entry);
    }
    FreeEnvironmentStringsW(own);
    block.clear();
    for (const std::wstring &entry : entries) block += entry + L'\0';
    block += L'\0';
    return true;
}

}  // namespace

std::optional<int> run_program(const std::vector<std::string> &argv, const std::string &output,
                               const std::string &errors, const std::vector<Variable> &environment) {
    if (argv.empty()) return std::nullopt;
    std::wstring block;
    if (!environment.empty() && !environment_block(environment, block)) return std::nullopt;
    std::vector<std::wstring> arguments(argv.size());
    for (size_t i = 0; i < argv.size(); ++i)
        if (!widen(argv[i], arguments[i])) return std::nullopt;
    bool together = errors == output;
    Handle input(inheritable_file("NUL", false)), out(inheritable_file(output, true));
    Handle err(together ? INVALID_HANDLE_VALUE : inheritable_file(errors, true));
    if (!input.valid() || !out.valid() || !(together || err.valid())) return std::nullopt;

    // Only these handles, whatever else of the test's is inheritable.
    std::vector<HANDLE> inherited = {input.get(), out.get()};
    if (!together) inherited.push_back(err.get());
    proc::HandleListAttribute attribute(inherited);
    if (!attribute.list) return std::nullopt;
    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof startup;
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = input.get();
    startup.StartupInfo.hStdOutput = out.get();
    startup.StartupInfo.hStdError = together ? out.get() : err.get();
    startup.lpAttributeList = attribute.list;

    std::wstring line = proc::command_line(arguments);
    PROCESS_INFORMATION info{};
    DWORD flags = EXTENDED_STARTUPINFO_PRESENT | CREATE_UNICODE_ENVIRONMENT;
    if (!proc::create_process_w(arguments[0].c_str(), line, TRUE, flags, environment.empty() ? nullptr : &block[0],
                                &startup.StartupInfo, &info)) {
        // Said, so that a start that fails now and then under Wine tells why.
        std::fprintf(stderr, "run_program: CreateProcessW of %s failed with error %lu\n", argv[0].c_str(),
                     GetLastError());
        return std::nullopt;
    }
    CloseHandle(info.hThread);
    Handle process(info.hProcess);
    DWORD code = 0;
    if (WaitForSingleObject(process.get(), INFINITE) != WAIT_OBJECT_0 || !GetExitCodeProcess(process.get(), &code))
        return std::nullopt;
    return static_cast<int>(code);
}

#else

namespace {

// The child's standard input, output and error, opened in the child before
// the program starts.
class FileActions {
public:
    FileActions() { made_ = posix_spawn_file_actions_init(&actions_) == 0; }
    ~FileActions() {
        if (made_) posix_spawn_file_actions_destroy(&actions_);
    }
    FileActions(const FileActions &) = delete;
    FileActions &operator=(const FileActions &) = delete;

    bool redirect(const std::string &output, const std::string &errors) {
        const int written = O_WRONLY | O_CREAT | O_TRUNC;
        return made_ && posix_spawn_file_actions_addopen(&actions_, 0, "/dev/null", O_RDONLY, 0) == 0 &&
               posix_spawn_file_actions_addopen(&actions_, 1, output.c_str(), written, 0644) == 0 &&
               (errors == output ? posix_spawn_file_actions_adddup2(&actions_, 1, 2)
                                 : posix_spawn_file_actions_addopen(&actions_, 2, errors.c_str(), written, 0644)) == 0;
    }
    const posix_spawn_file_actions_t *get() const { return &actions_; }

private:
    posix_spawn_file_actions_t actions_;
    bool made_ = false;
};

// The test's environment with `environment` in place of its own values.
std::vector<std::string> environment_with(const std::vector<Variable> &environment) {
    std::vector<std::string> entries;
    for (const Variable &v : environment) entries.push_back(v.name + "=" + v.value);
    for (char **e = environ; *e; ++e) {
        bool replaced = false;
        for (const Variable &v : environment)
            replaced = replaced || (std::strncmp(*e, v.name.c_str(), v.name.size()) == 0 && (*e)[v.name.size()] == '=');
        if (!replaced) entries.push_back(*e);
    }
    return entries;
}

}  // namespace

std::optional<int> run_program(const std::vector<std::string> &argv, const std::string &output,
                               const std::string &errors, const std::vector<Variable> &environment) {
    if (argv.empty()) return std::nullopt;
    std::vector<std::string> entries = environment_with(environment);
    std::vector<char *> envp;
    for (std::string &e : entries) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<char *> arguments;
    for (const std::string &argument : argv) arguments.push_back(const_cast<char *>(argument.c_str()));
    arguments.push_back(nullptr);
    FileActions actions;
    if (!actions.redirect(output, errors)) return std::nullopt;
    pid_t child = 0;
    if (posix_spawnp(&child, arguments[0], actions.get(), nullptr, arguments.data(), envp.data()) != 0)
        return std::nullopt;
    int status = 0;
    while (waitpid(child, &status, 0) != child)
        if (errno != EINTR) return std::nullopt;
    if (!WIFEXITED(status)) return std::nullopt;
    return WEXITSTATUS(status);
}

#endif

}  // namespace testsupport
