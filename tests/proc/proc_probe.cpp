// proc_probe.cpp - the program that the process layer's tests start.
//
// It shows from the outside what a started program received and how it ended:
//   proc_probe args FILE ARG...    writes each ARG, each ended by a NUL byte, to FILE
//   proc_probe exit CODE           ends with exit code CODE
//   proc_probe signal NUMBER       ends by the signal NUMBER
//   proc_probe await GO MARK       waits (10 s at most) for the file GO, then
//                                  writes "go" or "timeout" to MARK
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

int write_arguments(int argc, char **argv)
{
    std::ofstream out(argv[2], std::ios::binary);
    for (int i = 3; i < argc; ++i)
        out.write(argv[i], static_cast<std::streamsize>(strlen(argv[i]) + 1));
    return out ? 0 : 1;
}

int await_go(const char *go, const char *mark)
{
    bool seen = false;
    for (int i = 0; i < 1000 && !seen; ++i) {
        seen = access(go, F_OK) == 0;
        if (!seen)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::ofstream(mark) << (seen ? "go" : "timeout");
    return 0;
}

}  // namespace

int main(int argc, char **argv)
{
    std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "args" && argc > 2)
        return write_arguments(argc, argv);
    if (mode == "exit" && argc > 2)
        return atoi(argv[2]);
    if (mode == "signal" && argc > 2)
        return raise(atoi(argv[2]));
    if (mode == "await" && argc > 3)
        return await_go(argv[2], argv[3]);
    return 99;
}
