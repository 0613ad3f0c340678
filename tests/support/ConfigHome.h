#pragma once
#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <memory>

// An environment variable pointed at a folder while the object lives, and put back afterwards:
// an empty folder of its own, or one the test chose. Programs a test starts meanwhile inherit it.
class TEnvFolder {
public:
    explicit TEnvFolder(const char* variable) : FOwn(std::make_unique<QTemporaryDir>()) {
        PointAt(variable, FOwn->path());
    }
    TEnvFolder(const char* variable, const QString& folder) { PointAt(variable, folder); }
    ~TEnvFolder() {
        if (FSaved.isNull())
            qunsetenv(FVariable);
        else
            qputenv(FVariable, FSaved);
    }
    TEnvFolder(const TEnvFolder&) = delete;
    TEnvFolder& operator=(const TEnvFolder&) = delete;

    QString Path() const { return FPath; }

private:
    void PointAt(const char* variable, const QString& folder) {
        FVariable = variable;
        FPath = folder;
        FSaved = qgetenv(variable);
        qputenv(variable, QFile::encodeName(folder));
    }

    std::unique_ptr<QTemporaryDir> FOwn;
    const char* FVariable = nullptr;
    QString FPath;
    QByteArray FSaved;
};

// $XDG_CONFIG_HOME of a test, so tests never touch the user's settings.
class TConfigHome : public TEnvFolder {
public:
    TConfigHome() : TEnvFolder("XDG_CONFIG_HOME") {}
    explicit TConfigHome(const QString& folder) : TEnvFolder("XDG_CONFIG_HOME", folder) {}
    QString SettingsPath() const { return Path() + "/Lorewick/Lorewick.conf"; }
    QString EntryPath() const { return Path() + "/autostart/Lorewick.desktop"; }
};

// $XDG_RUNTIME_DIR of a test, so no socket of a real instance is ever touched.
class TRuntimeDir : public TEnvFolder {
public:
    TRuntimeDir() : TEnvFolder("XDG_RUNTIME_DIR") {}
};
