#pragma once
#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <memory>
#include <utility>
#include <vector>

// Environment variables a test sets, or unsets with a null value, put back as they were when
// the object goes.
class TEnvironment {
public:
    TEnvironment() = default;
    TEnvironment(const TEnvironment&) = delete;
    TEnvironment& operator=(const TEnvironment&) = delete;
    ~TEnvironment() {
        for (auto it = FSaved.rbegin(); it != FSaved.rend(); ++it)
            Put(it->first, it->second);
    }

    void Set(const char* name, const QByteArray& value) {
        FSaved.emplace_back(name, qgetenv(name));
        Put(name, value);
    }

private:
    static void Put(const char* name, const QByteArray& value) {
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    }

    std::vector<std::pair<const char*, QByteArray>> FSaved;
};

// An environment variable pointed at a folder while the object lives, and put back afterwards:
// an empty folder of its own, or one the test chose. Programs a test starts meanwhile inherit it.
class TEnvFolder {
public:
    explicit TEnvFolder(const char* variable) : FOwn(std::make_unique<QTemporaryDir>()) {
        PointAt(variable, FOwn->path());
    }
    TEnvFolder(const char* variable, const QString& folder) { PointAt(variable, folder); }

    QString Path() const { return FPath; }

private:
    void PointAt(const char* variable, const QString& folder) {
        FPath = folder;
        FEnvironment.Set(variable, QFile::encodeName(folder));
    }

    std::unique_ptr<QTemporaryDir> FOwn;
    QString FPath;
    TEnvironment FEnvironment; // declared last: put back before the folder goes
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
