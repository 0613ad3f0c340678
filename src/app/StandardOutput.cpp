/*
 * Flushes standard output before exit, turning a failed write into an error message and status.
 */
#include "app/StandardOutput.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

int StatusWithOutputWritten(int status) {
    errno = 0;
    const bool flushed = std::fflush(stdout) == 0;
    // Read at once, before later calls can change errno.
    const int error = errno;
    if (flushed && !std::ferror(stdout))
        return status;
    std::fprintf(stderr, "Cannot write to standard output. %s\n",
                 error ? std::strerror(error) : "The output failed.");
    return status == 0 ? 1 : status;
}
