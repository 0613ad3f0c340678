#pragma once
#include <string>
#include <sys/types.h>
#include <vector>

// A process started by a benchmark and stopped by its process id: SIGTERM, then SIGKILL when
// it has not ended within 5 seconds. It also gets SIGKILL when the benchmark itself dies, so
// no X server outlives a crashed run. Every wait is bounded.
class TChildProcess {
public:
    struct TOptions {
        int InheritFd = -1;      // a descriptor the child keeps (Xvfb's -displayfd)
        bool PipeOutput = false; // standard output readable through ReadLine
        std::string ErrorLog;    // standard error appended to this file, else discarded
    };

    // `environment` holds "NAME=value" entries; argv[0] is a path.
    TChildProcess(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
                  const TOptions& options);
    ~TChildProcess();
    TChildProcess(const TChildProcess&) = delete;
    TChildProcess& operator=(const TChildProcess&) = delete;

    pid_t Pid() const { return FPid; }
    bool Running();
    // True once the process has ended, within `milliseconds`.
    bool WaitExit(int milliseconds);
    void Stop();
    // A line of standard output, without its end; empty after `milliseconds` without one.
    std::string ReadLine(int milliseconds);

private:
    pid_t FPid = -1;
    int FOutput = -1;
    std::string FBuffered;
};

// This process's environment with `changes` applied: "NAME=value" sets, "NAME" alone removes.
std::vector<std::string> EnvironmentWith(const std::vector<std::string>& changes);

// CPU time used so far by all threads of a process, in nanoseconds; -1 when it has ended.
long long ProcessCpuNanoseconds(pid_t pid);
// Waits until a process uses less than 1 ms of CPU time over 100 ms (its start-up or its last
// event handled), at most `milliseconds`. False when it never settled.
bool WaitProcessIdle(pid_t pid, int milliseconds);
// The resident memory (VmRSS) of a process, in KiB; -1 when it has ended.
long ProcessResidentKiB(pid_t pid);
