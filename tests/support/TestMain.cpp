#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <cstdlib>
#include <gtest/gtest.h>

// Widgets, fonts and pictures need an application object; tests run without a display.
int main(int argc, char** argv) {
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    // Every card shown goes into the recent cards, and every card window reads the
    // favourites: never the user's own.
    QTemporaryDir home;
    qputenv("XDG_STATE_HOME", QFile::encodeName(home.filePath("state")));
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.filePath("data")));
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
