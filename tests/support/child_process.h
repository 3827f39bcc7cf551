#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

// A program started by a test and stopped, with its children's output
// discarded, when the object goes. Only the processes a test started are stopped.
class ChildProcess
{
public:
    // `stdin_fd` becomes the program's standard input (-1: /dev/null).
    explicit ChildProcess(const std::vector<std::string>& argv, int stdin_fd = -1);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t pid() const { return child; }
    bool running() const;
    // Sends `signal` and waits for the program to end.
    void stop(int signal);

private:
    pid_t child = -1;
    mutable bool exited = false;
};
