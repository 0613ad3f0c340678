#pragma once
#include <QByteArray>
#include <QTemporaryDir>

// $XDG_CONFIG_HOME pointed at an empty folder of its own while the object lives, so tests
// never touch the user's settings.
class TConfigHome {
public:
    TConfigHome() : FSaved(qgetenv("XDG_CONFIG_HOME")) {
        qputenv("XDG_CONFIG_HOME", FFolder.path().toLocal8Bit());
    }
    ~TConfigHome() {
        if (FSaved.isNull())
            qunsetenv("XDG_CONFIG_HOME");
        else
            qputenv("XDG_CONFIG_HOME", FSaved);
    }
    TConfigHome(const TConfigHome&) = delete;
    TConfigHome& operator=(const TConfigHome&) = delete;

    QString Path() const { return FFolder.path(); }
    QString SettingsPath() const { return Path() + "/Lorewick/Lorewick.conf"; }
    QString EntryPath() const { return Path() + "/autostart/Lorewick.desktop"; }

private:
    QTemporaryDir FFolder;
    QByteArray FSaved;
};
