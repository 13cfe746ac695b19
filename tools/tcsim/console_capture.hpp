// The libraries write to the process's standard output, as on a server.
// During a run that stream goes to console.gbk; marks cut it into the parts
// that belong to start-up and to each step.
#pragma once

#include <cstdio>
#include <string>

namespace tcsim {

class ConsoleCapture {
public:
    ConsoleCapture() = default;
    ~ConsoleCapture();
    ConsoleCapture(const ConsoleCapture &) = delete;
    ConsoleCapture &operator=(const ConsoleCapture &) = delete;

    // Sends standard output into `path`; false when the file cannot be made.
    bool start(const std::string &path);
    // The byte offset reached so far in the captured file.
    long mark();
    // Gives standard output back to where it went before.
    void stop();
    // What was written between two marks, as bytes.
    std::string slice(long from, long to) const;

private:
    std::string path_;
    int saved_fd_ = -1;
};

}  // namespace tcsim
