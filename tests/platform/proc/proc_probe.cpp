// proc_probe.cpp - the program that the process layer's tests start, and
// the tests of the tests' own way of starting programs (commands.hpp).
//
// It shows from the outside what a started program received and how it ended:
//   proc_probe args FILE ARG...    writes each ARG, each ended by a NUL byte, to FILE
//   proc_probe exit CODE           ends with exit code CODE
//   proc_probe signal NUMBER       ends by the signal NUMBER
//   proc_probe await GO MARK       waits (10 s at most) for the file GO, then
//                                  writes "go" or "timeout" to MARK
//   proc_probe say TEXT            writes TEXT to standard output
//   proc_probe tell OUT ERR        writes OUT to standard output, then ERR to
//                                  standard error
// and on Windows, where a program reads its arguments as UTF-16:
//   proc_probe utf16 FILE ARG      writes ARG as UTF-16LE to FILE
//   proc_probe window FILE         writes "hidden" or "shown": how the program
//                                  was asked to show its window
// On Windows "args" writes the arguments in GBK, the code page the layer was
// given them in.
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
#endif

namespace {

using Arguments = std::vector<std::string>;

int write_arguments(const Arguments &args) {
    std::ofstream out(args[2], std::ios::binary);
    for (size_t i = 3; i < args.size(); ++i)
        out.write(args[i].c_str(), static_cast<std::streamsize>(args[i].size() + 1));
    return out ? 0 : 1;
}

int await_go(const std::string &go, const std::string &mark) {
    bool seen = false;
    for (int i = 0; i < 1000 && !seen; ++i) {
        seen = std::filesystem::exists(go);
        if (!seen) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::ofstream(mark) << (seen ? "go" : "timeout");
    return 0;
}

int common_modes(const Arguments &args) {
    std::string mode = args.size() > 1 ? args[1] : "";
    if (mode == "args" && args.size() > 2) return write_arguments(args);
    if (mode == "exit" && args.size() > 2) return atoi(args[2].c_str());
    if (mode == "signal" && args.size() > 2) return raise(atoi(args[2].c_str()));
    if (mode == "await" && args.size() > 3) return await_go(args[2], args[3]);
    if (mode == "say" && args.size() > 2) return std::fputs(args[2].c_str(), stdout) < 0;
    if (mode == "tell" && args.size() > 3)
        return std::fputs(args[2].c_str(), stdout) < 0 || std::fflush(stdout) != 0 ||
               std::fputs(args[3].c_str(), stderr) < 0;
    return 99;
}

}  // namespace

#if defined(_WIN32)

namespace {

std::string gbk(const wchar_t *text) {
    int n = WideCharToMultiByte(936, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string out(n > 0 ? static_cast<size_t>(n) : 1, '\0');
    WideCharToMultiByte(936, 0, text, -1, &out[0], n, nullptr, nullptr);
    out.resize(out.size() - 1);
    return out;
}

int write_utf16(const wchar_t *file, const wchar_t *argument) {
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char *>(argument), static_cast<std::streamsize>(wcslen(argument) * 2));
    return out ? 0 : 1;
}

int write_window(const wchar_t *file) {
    STARTUPINFOW startup{};
    GetStartupInfoW(&startup);
    bool hidden = (startup.dwFlags & STARTF_USESHOWWINDOW) && startup.wShowWindow == SW_HIDE;
    std::ofstream(file) << (hidden ? "hidden" : "shown");
    return 0;
}

}  // namespace

int wmain(int argc, wchar_t **argv) {
    std::wstring mode = argc > 1 ? argv[1] : L"";
    if (mode == L"utf16" && argc > 3) return write_utf16(argv[2], argv[3]);
    if (mode == L"window" && argc > 2) return write_window(argv[2]);
    Arguments args;
    for (int i = 0; i < argc; ++i) args.push_back(gbk(argv[i]));
    return common_modes(args);
}

#else

int main(int argc, char **argv) {
    return common_modes(Arguments(argv, argv + argc));
}

#endif
