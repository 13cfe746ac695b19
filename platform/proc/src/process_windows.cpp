// process_windows.cpp - the Windows side of proc/process.h.
//
// Texts cross this interface in the server's code page, GBK (936), whatever
// the machine's own code page is; everything handed to Windows is UTF-16.
// A program gets one command line, which its C runtime splits back into
// arguments: each argument is quoted by the rules of that split
// (windows_start.hpp), so that it arrives as given. No command
// interpreter is involved at any point: a batch file is refused, and a
// script goes to the Windows Script Host as its argument.
// The calling process is a server with other threads: a child inherits its
// standard handles and no other handle, whichever thread starts it.

#include "proc/process.h"

#include "events_internal.hpp"
#include "windows_start.hpp"

#include <windows.h>

#include <proc/events.hpp>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

const UINT SERVER_CODE_PAGE = 936;

proc_status copy_text(const std::string &text, char *out, size_t size, size_t *length) {
    if (length) *length = text.size();
    if (text.size() >= size) {
        if (size > 0) out[0] = '\0';
        return PROC_BUFFER_TOO_SMALL;
    }
    memcpy(out, text.c_str(), text.size() + 1);
    return PROC_OK;
}

// A text that is not GBK converts to nothing (false): passing on a guess
// would start the program with an argument other than the one given.
bool widen(const char *text, std::wstring &wide) {
    wide.clear();
    int length = static_cast<int>(strlen(text));
    if (length == 0) return true;
    int n = MultiByteToWideChar(SERVER_CODE_PAGE, MB_ERR_INVALID_CHARS, text, length, nullptr, 0);
    if (n <= 0) return false;
    wide.resize(static_cast<size_t>(n));
    return MultiByteToWideChar(SERVER_CODE_PAGE, MB_ERR_INVALID_CHARS, text, length, &wide[0], n) == n;
}

bool narrow(const std::wstring &wide, std::string &text) {
    text.clear();
    if (wide.empty()) return true;
    int length = static_cast<int>(wide.size());
    BOOL lossy = FALSE;
    int n = WideCharToMultiByte(SERVER_CODE_PAGE, 0, wide.data(), length, nullptr, 0, nullptr, &lossy);
    if (n <= 0 || lossy) return false;
    text.resize(static_cast<size_t>(n));
    return WideCharToMultiByte(SERVER_CODE_PAGE, 0, wide.data(), length, &text[0], n, nullptr, nullptr) == n;
}

bool read_env(const std::wstring &name, std::wstring &value) {
    value.clear();
    DWORD n = GetEnvironmentVariableW(name.c_str(), nullptr, 0);  // with the terminator: 1 for an empty value
    if (n == 0) return false;
    value.resize(n);
    DWORD got = GetEnvironmentVariableW(name.c_str(), &value[0], n);
    if (got >= n) return false;
    value.resize(got);
    return true;
}

bool has_arguments(const char *const argv[]) {
    return argv && argv[0] && argv[0][0];
}

std::wstring lower(std::wstring text) {
    for (wchar_t &c : text)
        if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
    return text;
}

bool ends_with(const std::wstring &text, const wchar_t *suffix) {
    size_t n = wcslen(suffix);
    return text.size() >= n && lower(text.substr(text.size() - n)) == suffix;
}

bool has_folder(const std::wstring &name) {
    return name.find_first_of(L"\\/:") != std::wstring::npos;
}

// The extension of the last name in a path, if any.
bool has_extension(const std::wstring &path) {
    size_t dot = path.find_last_of(L'.');
    return dot != std::wstring::npos && path.find_first_of(L"\\/", dot) == std::wstring::npos;
}

bool is_file(const std::wstring &path) {
    DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// The search path's folders: separated by ";", each possibly in quotes (a
// folder whose name holds a ";"). An empty entry names no folder: the
// current folder is never searched, so a file dropped there cannot stand in
// for a program.
std::vector<std::wstring> search_folders(const std::wstring &path) {
    std::vector<std::wstring> folders;
    std::wstring folder;
    bool quoted = false;
    for (wchar_t c : path + L";") {
        if (c == L'"')
            quoted = !quoted;
        else if (c == L';' && !quoted) {
            if (!folder.empty()) folders.push_back(folder);
            folder.clear();
        } else
            folder += c;
    }
    return folders;
}

bool is_script(const std::wstring &file) {
    return ends_with(file, L".wsf") || ends_with(file, L".js") || ends_with(file, L".vbs");
}

bool is_batch(const std::wstring &file) {
    return ends_with(file, L".bat") || ends_with(file, L".cmd");
}

// A name without extension means the program NAME.exe, as the system's own
// search does; other extensions of that search (.bat, .cmd) would start a
// command interpreter.
bool find_file(const std::wstring &name, std::wstring &found) {
    std::wstring file = has_extension(name) ? name : name + L".exe";
    if (is_batch(file)) return false;
    if (has_folder(name)) {
        found = file;
        return is_file(file);
    }
    std::wstring path;
    if (!read_env(L"PATH", path)) return false;
    for (const std::wstring &folder : search_folders(path)) {
        std::wstring candidate = folder;
        if (candidate.back() != L'\\' && candidate.back() != L'/') candidate += L'\\';
        candidate += file;
        if (is_file(candidate)) {
            found = candidate;
            return true;
        }
    }
    return false;
}

// What is started for a found file: the file itself, or for a script the
// console script host of the system folder (never one found on the search
// path), in batch mode so that it never waits for an answer on a server;
// or, in a rehearsal host that offers one, the host's stand-in for the
// script.
struct Start {
    std::wstring application;
    std::vector<std::wstring> arguments;  // argument 0 included
};

// The host program's stand-in for a script (proc/events.hpp), asked of the
// module the process was started from: a server has none to offer.
using HostStandIn = int (*)(const wchar_t *script, wchar_t *program, size_t size);

HostStandIn host_stand_in() {
    static const HostStandIn found = reinterpret_cast<HostStandIn>(
        reinterpret_cast<void *>(GetProcAddress(GetModuleHandleW(nullptr), proc::HOST_STAND_IN_EXPORT)));
    return found;
}

// The longest path Windows opens, with its terminator.
const size_t LONGEST_PATH = 32768;

enum class StandIn { none, found, refused };

// An answer other than the two the host may give, or a path that does not
// end within the buffer, starts nothing: a guess would start some other file.
StandIn stand_in_for(const std::wstring &script, std::wstring &program) {
    HostStandIn ask = host_stand_in();
    if (!ask) return StandIn::none;
    std::vector<wchar_t> answer(LONGEST_PATH, L'\0');
    int said = ask(script.c_str(), answer.data(), answer.size());
    if (said == 0) return StandIn::none;
    size_t length = wcsnlen(answer.data(), answer.size());
    if (said != 1 || length == 0 || length == answer.size()) return StandIn::refused;
    program.assign(answer.data(), length);
    return StandIn::found;
}

bool plan_script(const std::wstring &file, Start &start) {
    std::wstring program;
    StandIn stand_in = stand_in_for(file, program);
    if (stand_in == StandIn::refused) return false;
    if (stand_in == StandIn::found) {
        start.application = program;
        start.arguments = {program};
        return true;
    }
    wchar_t system[MAX_PATH];
    UINT n = GetSystemDirectoryW(system, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return false;
    start.application = std::wstring(system) + L"\\cscript.exe";
    start.arguments = {start.application, L"//B", L"//Nologo", file};
    return true;
}

bool plan_start(const std::wstring &file, const char *const argv[], Start &start) {
    start = Start{};
    if (is_script(file)) {
        if (!plan_script(file, start)) return false;
    } else {
        start.application = file;
        start.arguments = {file};
    }
    for (int i = 1; argv[i]; ++i) {
        std::wstring argument;
        if (!widen(argv[i], argument)) return false;
        start.arguments.push_back(argument);
    }
    return true;
}

// The standard handles, duplicated as inheritable for the one child that
// gets them; closed again once it is started. A child that is not waited
// for gets the null device for all three instead, said so explicitly: left
// unsaid, a console program would be handed the caller's own.
struct InheritedHandles {
    HANDLE handles[3] = {nullptr, nullptr, nullptr};
    std::vector<HANDLE> list;

    explicit InheritedHandles(bool callers) {
        if (!callers) {
            SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
            HANDLE nul = CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                     &inheritable, OPEN_EXISTING, 0, nullptr);
            if (nul == INVALID_HANDLE_VALUE) return;
            handles[0] = handles[1] = handles[2] = nul;
            list.push_back(nul);
            return;
        }
        const DWORD which[3] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
        HANDLE self = GetCurrentProcess();
        for (int i = 0; i < 3; ++i) {
            HANDLE own = GetStdHandle(which[i]);
            if (own && own != INVALID_HANDLE_VALUE &&
                DuplicateHandle(self, own, self, &handles[i], 0, TRUE, DUPLICATE_SAME_ACCESS))
                list.push_back(handles[i]);
            else
                handles[i] = nullptr;
        }
    }
    ~InheritedHandles() {
        for (HANDLE h : list) CloseHandle(h);
    }
    InheritedHandles(const InheritedHandles &) = delete;
    InheritedHandles &operator=(const InheritedHandles &) = delete;
};

// A detached program is the dashboard: it runs on the server host with its
// window hidden, in a process group of its own, so that an interrupt on the
// server's console does not end it as well. It gets none of the server's
// standard handles: it outlives the call, and a file it held open (the
// server's redirected output, a log) could be neither removed nor renamed.
// Nor does it get a console (DETACHED_PROCESS): a console of its own would
// be a console host process beside it that outlives nothing useful, and
// under Wine one that can keep the server's own output open after both
// have ended.
bool create_process(const Start &start, bool detached, PROCESS_INFORMATION &info, bool suspended = false) {
    InheritedHandles inherited(!detached);
    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof startup;
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = inherited.handles[0];
    startup.StartupInfo.hStdOutput = inherited.handles[1];
    startup.StartupInfo.hStdError = inherited.handles[2];
    DWORD flags = CREATE_UNICODE_ENVIRONMENT;
    if (detached) {
        startup.StartupInfo.dwFlags |= STARTF_USESHOWWINDOW;
        startup.StartupInfo.wShowWindow = SW_HIDE;
        flags |= CREATE_NEW_PROCESS_GROUP | DETACHED_PROCESS;
    }
    if (suspended) flags |= CREATE_SUSPENDED;
    bool inherit = !inherited.list.empty();
    proc::HandleListAttribute attribute(inherited.list);
    if (inherit && !attribute.list) return false;
    if (inherit) {
        startup.lpAttributeList = attribute.list;
        flags |= EXTENDED_STARTUPINFO_PRESENT;
    }
    std::wstring line = proc::command_line(start.arguments);
    return proc::create_process_w(start.application.c_str(), line, inherit ? TRUE : FALSE, flags, nullptr,
                                  &startup.StartupInfo, &info);
}

// Starts the program and waits for it. With `own_group` it runs in a job
// object of its own (started suspended until it is in the job, so that
// nothing it starts escapes), waited for at most `limit_ms` (0: no limit):
// at the limit the job is ended, and whatever is left in the job when the
// program has ended goes with it. A job that cannot be made or joined (an
// older system's job that allows no other) leaves the program alone in it.
proc_status run_and_wait(const Start &start, int *exit_code, bool own_group = false, long limit_ms = 0,
                         bool *outlived = nullptr) {
    PROCESS_INFORMATION info{};
    if (!create_process(start, false, info, own_group)) return PROC_NOT_STARTED;
    HANDLE job = nullptr;
    int slot = -1;
    if (own_group) {
        job = CreateJobObjectW(nullptr, nullptr);
        if (job && !AssignProcessToJobObject(job, info.hProcess)) {
            CloseHandle(job);
            job = nullptr;
        }
        if (job) slot = proc::enlist_group(static_cast<long long>(reinterpret_cast<intptr_t>(job)));
        ResumeThread(info.hThread);
    }
    CloseHandle(info.hThread);
    DWORD waited = WaitForSingleObject(info.hProcess, limit_ms > 0 ? static_cast<DWORD>(limit_ms) : INFINITE);
    if (waited == WAIT_TIMEOUT) {
        if (job)
            TerminateJobObject(job, 1);
        else
            TerminateProcess(info.hProcess, 1);
        if (outlived) *outlived = true;
        waited = WaitForSingleObject(info.hProcess, INFINITE);
    }
    if (job) {
        TerminateJobObject(job, 1);
        proc::delist_group(slot);
        CloseHandle(job);
    }
    DWORD code = 0;
    bool ended = waited == WAIT_OBJECT_0 && GetExitCodeProcess(info.hProcess, &code);
    CloseHandle(info.hProcess);
    if (!ended) return PROC_WAIT_FAILED;
    *exit_code = static_cast<int>(code);
    return PROC_OK;
}

// Nothing is kept of a detached program: with its handles closed it leaves
// no trace in the calling process.
proc_status start_detached(const Start &start) {
    PROCESS_INFORMATION info{};
    if (!create_process(start, true, info)) return PROC_NOT_STARTED;
    CloseHandle(info.hThread);
    CloseHandle(info.hProcess);
    return PROC_OK;
}

// The file that starting argv[0] would run, as GBK for the host's events
// (the name asked for when none was found), and what to start for it.
struct Lookup {
    std::string program;
    bool found = false;
    bool startable = false;
    Start start;
};

Lookup look_up(const char *const argv[]) {
    Lookup lookup;
    lookup.program = argv[0];
    std::wstring name, file;
    lookup.found = widen(argv[0], name) && find_file(name, file) && narrow(file, lookup.program);
    lookup.startable = lookup.found && plan_start(file, argv, lookup.start);
    return lookup;
}

}  // namespace

extern "C" {

proc_status proc_find_program(const char *name, char *path, size_t size) {
    if (!name || !name[0] || !path || size == 0) return PROC_BAD_ARGUMENT;
    std::wstring wide, file;
    std::string found;
    if (!widen(name, wide) || !find_file(wide, file) || !narrow(file, found)) return PROC_NOT_FOUND;
    return copy_text(found, path, size, nullptr);
}

proc_status proc_run_and_wait(const char *const argv[], int *exit_code) {
    if (!has_arguments(argv) || !exit_code) return PROC_BAD_ARGUMENT;
    Lookup lookup = look_up(argv);
    int code = 0;
    long limit = proc::effective_wait_limit();
    bool outlived = false;
    proc_status status =
        lookup.startable ? run_and_wait(lookup.start, &code, limit > 0, limit, &outlived) : PROC_NOT_STARTED;
    if (status == PROC_OK) *exit_code = code;
    proc::report_start(lookup.program.c_str(), argv, true, status, code, outlived);
    return status;
}

proc_status proc_start_detached(const char *const argv[]) {
    if (!has_arguments(argv)) return PROC_BAD_ARGUMENT;
    Lookup lookup = look_up(argv);
    proc_status status = lookup.startable ? start_detached(lookup.start) : PROC_NOT_STARTED;
    proc::report_start(lookup.program.c_str(), argv, false, status, 0);
    return status;
}

proc_status proc_get_env(const char *name, char *value, size_t size, size_t *length) {
    if (!name || !value) return PROC_BAD_ARGUMENT;
    std::wstring wide_name, wide_value;
    std::string text;
    if (!widen(name, wide_name) || !read_env(wide_name, wide_value) || !narrow(wide_value, text)) return PROC_NOT_FOUND;
    return copy_text(text, value, size, length);
}

}  // extern "C"

namespace proc {

GroupEnd run_in_own_group(const char *const argv[], long limit_ms) {
    GroupEnd end;
    if (!has_arguments(argv)) {
        end.status = PROC_BAD_ARGUMENT;
        return end;
    }
    Lookup lookup = look_up(argv);
    if (lookup.startable) end.status = run_and_wait(lookup.start, &end.exit_code, true, limit_ms, &end.outlived_limit);
    return end;
}

}  // namespace proc
