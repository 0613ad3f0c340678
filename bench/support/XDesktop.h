#pragma once
#include "ChildProcess.h"

#include <memory>
#include <string>
#include <vector>

// A private X desktop: Xvfb with openbox, both started here and stopped by their process ids
// (in reverse order) when the desktop goes. Fails with std::runtime_error when either does
// not come up in time.
class TXDesktop {
public:
    // `logDir` receives the standard error of the servers.
    explicit TXDesktop(const std::string& logDir);
    ~TXDesktop();

    const std::string& Display() const { return FDisplay; }
    // The environment for a program on this desktop: this process's, with DISPLAY set and
    // every hint at another platform removed.
    std::vector<std::string> Environment() const;

private:
    std::string FDisplay;
    std::unique_ptr<TChildProcess> FServer;
    std::unique_ptr<TChildProcess> FWindowManager;
};
