#pragma once

// The exit status of a command-line mode once what it wrote to standard output has left the
// process: an output that cannot be written (a full disk, a closed descriptor) is an error,
// said on standard error with the system's reason, status 1. A mode's own failure keeps its
// status.
int StatusWithOutputWritten(int status);
