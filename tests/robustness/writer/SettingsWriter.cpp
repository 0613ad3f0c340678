// Saves the two settings versions in turn, with the autostart entry written and deleted
// with them, until it is killed. The kill tests start it with XDG_CONFIG_HOME set.
// With "once N" it saves version N a single time instead, and a failure ends it with the
// message on standard error and status 1.
#include "SettingsVersions.h"

#include "common/Exception.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    if (arguments.size() == 3 && arguments[1] == "once") {
        try {
            SaveSettings(SettingsVersion(arguments[2].toInt()));
            return 0;
        } catch (const Exception& error) {
            std::fprintf(stderr, "%s\n", error.what());
            return 1;
        }
    }
    std::puts("writing");
    std::fflush(stdout);
    for (unsigned round = 0;; ++round)
        SaveSettings(SettingsVersion(int(round % 2)));
}
