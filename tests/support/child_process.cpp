#include "child_process.h"

#include <stdexcept>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

namespace {

// One command line, each argument quoted: the tests' arguments hold no quotes.
std::wstring command_line(const std::vector<std::string>& argv)
{
    std::wstring line;
    for (const std::string& argument : argv) {
        if (argument.find('"') != std::string::npos)
            throw std::invalid_argument("quote in argument: " + argument);
        const int length =
            MultiByteToWideChar(CP_UTF8, 0, argument.data(), static_cast<int>(argument.size()), nullptr, 0);
        std::wstring wide(static_cast<std::size_t>(length), L'\0');
        MultiByteToWideChar(CP_UTF8, 0, argument.data(), static_cast<int>(argument.size()), wide.data(), length);
        line += (line.empty() ? L"\"" : L" \"") + wide + L"\"";
    }
    return line;
}

} // namespace

ChildProcess::ChildProcess(const std::vector<std::string>& argv, int stdin_fd, const std::string& output_path)
{
    if (stdin_fd >= 0 || !output_path.empty())
        throw std::invalid_argument("a standard input or output of its own is not supported on Windows");
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE null_device = CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                     &inheritable, OPEN_EXISTING, 0, nullptr);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = null_device;
    startup.hStdOutput = null_device;
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION started{};
    std::wstring line = command_line(argv);
    const BOOL created =
        CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &started);
    CloseHandle(null_device);
    if (!created)
        throw std::runtime_error("cannot start " + argv[0]);
    CloseHandle(started.hThread);
    process = started.hProcess;
}

ChildProcess::~ChildProcess()
{
    terminate();
}

void ChildProcess::kill()
{
    terminate();
}

void ChildProcess::terminate()
{
    if (!process)
        return;
    TerminateProcess(process, 1);
    WaitForSingleObject(process, INFINITE);
    CloseHandle(process);
    process = nullptr;
}

#else
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

ChildProcess::ChildProcess(const std::vector<std::string>& argv, int stdin_fd, const std::string& output_path)
{
    std::vector<char*> arguments;
    for (const std::string& argument : argv)
        arguments.push_back(const_cast<char*>(argument.c_str()));
    arguments.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (stdin_fd >= 0)
        posix_spawn_file_actions_adddup2(&actions, stdin_fd, STDIN_FILENO);
    else
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output_path.empty() ? "/dev/null" : output_path.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int failed = posix_spawnp(&child, arguments[0], &actions, nullptr, arguments.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (failed)
        throw std::runtime_error("cannot start " + argv[0]);
}

ChildProcess::~ChildProcess()
{
    terminate();
}

void ChildProcess::kill()
{
    stop(SIGKILL);
}

void ChildProcess::terminate()
{
    stop(SIGTERM);
}

bool ChildProcess::running() const
{
    if (!exited && waitpid(child, nullptr, WNOHANG) == child)
        exited = true;
    return !exited;
}

void ChildProcess::stop(int signal)
{
    if (!running())
        return;
    ::kill(child, signal);
    waitpid(child, nullptr, 0);
    exited = true;
}
#endif
