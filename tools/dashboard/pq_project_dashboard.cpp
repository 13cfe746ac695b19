// Stand-in for the project dashboard that "PQ_GetProjMsg" starts:
//   PQ_ProjectDashboard.exe -u=USER -p=PASSWORD
// It shows nothing; it leaves a note that it was started, in the folder
// TEMP names, one file per start (PQ_ProjectDashboard-PID.txt): the program
// as started, its user name and the length of its password. The password
// itself is written nowhere.
#ifdef _WIN32
#include <process.h>
#else
#include <unistd.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

enum DashboardExit { DASHBOARD_DONE = 0, DASHBOARD_USAGE = 1, DASHBOARD_NO_NOTE = 2 };

long process_id() {
#ifdef _WIN32
    return _getpid();
#else
    return getpid();
#endif
}

bool starts_with(const char *text, const char *prefix) {
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

}  // namespace

int main(int argc, char **argv) {
    const char *temp = std::getenv("TEMP");
    if (!temp || !*temp) {
        std::fprintf(stderr, "PQ_ProjectDashboard.exe: TEMP is not set; no note of the start is left\n");
        return DASHBOARD_NO_NOTE;
    }
    std::string note = std::string(temp) + "/PQ_ProjectDashboard-" + std::to_string(process_id()) + ".txt";
    std::FILE *out = std::fopen(note.c_str(), "wb");  // the same bytes on every platform
    if (!out) {
        std::fprintf(stderr, "PQ_ProjectDashboard.exe: cannot write %s\n", note.c_str());
        return DASHBOARD_NO_NOTE;
    }
    std::fprintf(out, "started %s\narguments %d\n", argv[0], argc - 1);
    bool usable = argc == 3 && starts_with(argv[1], "-u=") && starts_with(argv[2], "-p=");
    if (usable)
        std::fprintf(out, "user %s\npassword length %zu\n", argv[1] + 3, std::strlen(argv[2] + 3));
    else
        std::fprintf(out, "usage: PQ_ProjectDashboard.exe -u=USER -p=PASSWORD\n");
    std::fclose(out);
    return usable ? DASHBOARD_DONE : DASHBOARD_USAGE;
}
