#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

// A program started by a test, its standard output discarded, and stopped when
// the object goes: a test stops only the processes it started.
class ChildProcess
{
public:
    // `stdin_fd` becomes the program's standard input (-1: /dev/null).
    explicit ChildProcess(const std::vector<std::string>& argv, int stdin_fd = -1);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Sends `signal` and waits for the program to end.
    void stop(int signal);

private:
    bool running() const;

    pid_t child = -1;
    mutable bool exited = false;
};
