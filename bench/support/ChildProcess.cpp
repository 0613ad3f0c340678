/*
 * Starts a program with fork and execve and tracks it by process id until it is reaped. Its
 * standard input is /dev/null, standard output goes to a pipe or /dev/null, and standard error
 * goes to an appended log or /dev/null. WaitExit reaps by polling waitpid without blocking.
 * Running and Stop build on it, and the destructor calls Stop, so an object never leaves its
 * process behind. Free helpers build a changed environment and read a process's CPU time and
 * resident memory from /proc.
 */
#include "ChildProcess.h"

#include <chrono>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace {

// The pointers point into `strings`, which must outlive them. The trailing null pointer ends the
// list as execve requires.
std::vector<char*> Pointers(const std::vector<std::string>& strings) {
    std::vector<char*> pointers;
    for (const std::string& s : strings)
        pointers.push_back(const_cast<char*>(s.c_str()));
    pointers.push_back(nullptr);
    return pointers;
}

} // namespace

TChildProcess::TChildProcess(const std::vector<std::string>& argv,
                             const std::vector<std::string>& environment, const TOptions& options) {
    // Built before fork, because the child may only make async-signal-safe calls and must not
    // allocate.
    const std::vector<char*> args = Pointers(argv);
    const std::vector<char*> env = Pointers(environment);
    int output[2] = {-1, -1};
    // When the pipe cannot be made, the object stays without a process: FPid stays -1, Running is
    // false and WaitExit returns true.
    if (options.PipeOutput && pipe2(output, O_CLOEXEC) != 0)
        return;
    // All descriptors here are close-on-exec, so the child keeps only what dup2 installs as 0, 1
    // and 2, plus InheritFd, whose flag is cleared below.
    const int devNull = open("/dev/null", O_RDWR | O_CLOEXEC);
    const int errors =
        options.ErrorLog.empty()
            ? -1
            : open(options.ErrorLog.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid == 0) {
        // Only async-signal-safe calls from here on.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        // If the parent died before prctl took effect, no death signal would come, so the child
        // quits at once.
        if (getppid() != parent)
            _exit(127);
        dup2(devNull, STDIN_FILENO);
        dup2(options.PipeOutput ? output[1] : devNull, STDOUT_FILENO);
        dup2(errors >= 0 ? errors : devNull, STDERR_FILENO);
        if (options.InheritFd >= 0)
            fcntl(options.InheritFd, F_SETFD, 0);
        execve(args[0], args.data(), env.data());
        // Reached only when execve failed. Exit status 127 then tells the caller the program never
        // ran.
        _exit(127);
    }
    close(devNull);
    if (errors >= 0)
        close(errors);
    if (options.PipeOutput) {
        close(output[1]);
        FOutput = output[0];
    }
    // A failed fork gives -1 here, so the object acts as if the process had already ended.
    FPid = pid;
}

TChildProcess::~TChildProcess() {
    Stop();
    if (FOutput >= 0)
        close(FOutput);
}

bool TChildProcess::Running() {
    return FPid > 0 && !WaitExit(0);
}

// Checks every 2 ms until the deadline, so 0 means a single check. A waitpid error also counts as
// ended, and either way FPid becomes -1 so later calls return at once.
bool TChildProcess::WaitExit(int milliseconds) {
    if (FPid <= 0)
        return true;
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    for (;;) {
        int status;
        const pid_t done = waitpid(FPid, &status, WNOHANG);
        if (done == FPid || done < 0) {
            FPid = -1;
            return true;
        }
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

// Gives the process 5 s to end after SIGTERM, then sends SIGKILL and waits up to 5 s more.
void TChildProcess::Stop() {
    if (FPid <= 0)
        return;
    kill(FPid, SIGTERM);
    if (!WaitExit(5000)) {
        kill(FPid, SIGKILL);
        WaitExit(5000);
    }
}

// Reads in 256-byte chunks into FBuffered and returns the first complete line, keeping any text
// after it for the next call. On timeout or end of file it returns an empty string and keeps a
// partial line buffered. An empty output line also comes back empty.
std::string TChildProcess::ReadLine(int milliseconds) {
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (FOutput >= 0) {
        const auto end = FBuffered.find('\n');
        if (end != std::string::npos) {
            std::string line = FBuffered.substr(0, end);
            FBuffered.erase(0, end + 1);
            return line;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              deadline - std::chrono::steady_clock::now())
                              .count();
        pollfd ready{FOutput, POLLIN, 0};
        if (left <= 0 || poll(&ready, 1, static_cast<int>(left)) != 1)
            break;
        char buffer[256];
        const ssize_t got = read(FOutput, buffer, sizeof buffer);
        if (got <= 0)
            break;
        FBuffered.append(buffer, static_cast<std::size_t>(got));
    }
    return {};
}

// Drops every variable whose name matches the name of any change, then appends the changes that
// contain '='. With {"DISPLAY=:5", "XAUTHORITY"}, both old variables go and DISPLAY=:5 is added at
// the end. Unchanged variables keep their order.
std::vector<std::string> EnvironmentWith(const std::vector<std::string>& changes) {
    std::vector<std::string> environment;
    const auto nameOf = [](const std::string& entry) { return entry.substr(0, entry.find('=')); };
    for (char** variable = environ; *variable; ++variable) {
        const std::string entry = *variable;
        bool changed = false;
        for (const std::string& change : changes)
            changed = changed || nameOf(change) == nameOf(entry);
        if (!changed)
            environment.push_back(entry);
    }
    for (const std::string& change : changes)
        if (change.find('=') != std::string::npos)
            environment.push_back(change);
    return environment;
}

// Sums the first field of each thread's schedstat, which is that thread's time on the CPU in
// nanoseconds. A thread whose file cannot be read adds 0.
long long ProcessCpuNanoseconds(pid_t pid) {
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    DIR* dir = opendir(tasks.c_str());
    if (!dir)
        return -1;
    long long total = 0;
    while (const dirent* entry = readdir(dir)) {
        if (entry->d_name[0] == '.')
            continue;
        std::ifstream in(tasks + "/" + entry->d_name + "/schedstat");
        long long running = 0;
        if (in >> running)
            total += running;
    }
    closedir(dir);
    return total;
}

bool WaitProcessIdle(pid_t pid, int milliseconds) {
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    // Samples every 100 ms. If the process ends, the next sample is -1 and the loop stops with
    // false.
    long long before = ProcessCpuNanoseconds(pid);
    while (before >= 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const long long after = ProcessCpuNanoseconds(pid);
        // A rise under 1,000,000 ns counts as idle, so 3,200,000 followed by 3,900,000 returns
        // true.
        if (after >= 0 && after - before < 1000000)
            return true;
        before = after;
    }
    return false;
}

long ProcessResidentKiB(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind("VmRSS:", 0) == 0)
            return std::atol(line.c_str() + 6);
    return -1;
}
