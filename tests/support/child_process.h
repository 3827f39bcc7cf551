#pragma once

#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/types.h>
#endif

// A program started by a test, and stopped when the object goes: a test stops
// only the processes it started.
class ChildProcess
{
public:
    // `stdin_fd` becomes the program's standard input (-1: the null device);
    // its standard output goes to the file `output_path` (empty: discarded).
    // Windows takes only -1 and an empty path.
    explicit ChildProcess(const std::vector<std::string>& argv, int stdin_fd = -1, const std::string& output_path = {});
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Ends the program at once, as a crash or a power cut would, and waits for it.
    void kill();

private:
    // Asks the program to end (SIGTERM; at once on Windows) and waits for it.
    void terminate();

#ifdef _WIN32
    void* process = nullptr;
#else
    void stop(int signal);
    bool running() const;

    pid_t child = -1;
    mutable bool exited = false;
#endif
};
