// What starting a program on Windows takes, written once for the process
// layer and for the tests that start programs without it (they redirect a
// program's output to files, which the layer does not offer): the command
// line its C runtime splits back into the arguments given, and the list
// that limits what a child inherits to the handles meant for it.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace proc {

// One argument as the Microsoft C runtime splits it back: in quotes when it
// is empty or holds a blank, a tab, a line end or a quote; a quote gets a
// backslash, and the backslashes right before a quote, or before the
// closing quote, are doubled. Other backslashes stand for themselves.
inline std::wstring quoted_argument(const std::wstring &argument) {
    if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos) return argument;
    std::wstring out = L"\"";
    size_t backslashes = 0;
    for (wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        out.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
        backslashes = 0;
        out += c;
    }
    out.append(2 * backslashes, L'\\');
    return out + L"\"";
}

// argv[0] and the arguments after it, each quoted, as one command line.
inline std::wstring command_line(const std::vector<std::wstring> &arguments) {
    std::wstring line;
    for (const std::wstring &argument : arguments) line += (line.empty() ? L"" : L" ") + quoted_argument(argument);
    return line;
}

// The attribute list that limits inheritance to exactly the given handles;
// `list` stays null when it cannot be made, and then nothing is started.
struct HandleListAttribute {
    std::vector<char> storage;
    LPPROC_THREAD_ATTRIBUTE_LIST list = nullptr;

    explicit HandleListAttribute(std::vector<HANDLE> &handles) {
        SIZE_T size = 0;
        InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
        storage.resize(size);
        list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage.data());
        if (!InitializeProcThreadAttributeList(list, 1, 0, &size)) {
            list = nullptr;
            return;
        }
        if (!UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles.data(),
                                       handles.size() * sizeof(HANDLE), nullptr, nullptr)) {
            DeleteProcThreadAttributeList(list);
            list = nullptr;
        }
    }
    ~HandleListAttribute() {
        if (list) DeleteProcThreadAttributeList(list);
    }
    HandleListAttribute(const HandleListAttribute &) = delete;
    HandleListAttribute &operator=(const HandleListAttribute &) = delete;
};

// Whether a refused start may be made when asked again: under load Wine
// now and then refuses a start that the next try makes. A refusal that
// cannot change (no such program, no right to it, not a program, a bad
// request) is final.
inline bool refusal_may_pass(DWORD error) {
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_ACCESS_DENIED:
    case ERROR_BAD_EXE_FORMAT:
    case ERROR_EXE_MACHINE_TYPE_MISMATCH:
    case ERROR_INVALID_NAME:
    case ERROR_DIRECTORY:
    case ERROR_INVALID_PARAMETER:
        return false;
    default:
        return true;
    }
}

// CreateProcessW, asked at most three times, a little later each time, when
// its refusal may pass; false with the last refusal's error left for
// GetLastError.
inline bool create_process_w(const wchar_t *application, std::wstring &line, BOOL inherit, DWORD flags,
                             void *environment, STARTUPINFOW *startup, PROCESS_INFORMATION *info) {
    for (int attempt = 1;; ++attempt) {
        if (CreateProcessW(application, &line[0], nullptr, nullptr, inherit, flags, environment, nullptr, startup,
                           info))
            return true;
        DWORD error = GetLastError();
        if (attempt == 3 || !refusal_may_pass(error)) {
            SetLastError(error);
            return false;
        }
        Sleep(static_cast<DWORD>(50 * attempt));
    }
}

}  // namespace proc
