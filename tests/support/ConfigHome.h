#pragma once
#include <QByteArray>
#include <QTemporaryDir>

// An environment variable pointed at an empty folder of its own while the object lives, and
// put back afterwards. Programs a test starts meanwhile inherit it.
class TEnvFolder {
public:
    explicit TEnvFolder(const char* variable) : FVariable(variable), FSaved(qgetenv(variable)) {
        qputenv(FVariable, FFolder.path().toLocal8Bit());
    }
    ~TEnvFolder() {
        if (FSaved.isNull())
            qunsetenv(FVariable);
        else
            qputenv(FVariable, FSaved);
    }
    TEnvFolder(const TEnvFolder&) = delete;
    TEnvFolder& operator=(const TEnvFolder&) = delete;

    QString Path() const { return FFolder.path(); }

private:
    const char* FVariable;
    QTemporaryDir FFolder;
    QByteArray FSaved;
};

// $XDG_CONFIG_HOME of a test, so tests never touch the user's settings.
class TConfigHome : public TEnvFolder {
public:
    TConfigHome() : TEnvFolder("XDG_CONFIG_HOME") {}
    QString SettingsPath() const { return Path() + "/Lorewick/Lorewick.conf"; }
    QString EntryPath() const { return Path() + "/autostart/Lorewick.desktop"; }
};

// $XDG_RUNTIME_DIR of a test, so no socket of a real instance is ever touched.
class TRuntimeDir : public TEnvFolder {
public:
    TRuntimeDir() : TEnvFolder("XDG_RUNTIME_DIR") {}
};
