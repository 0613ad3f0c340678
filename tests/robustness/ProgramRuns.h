#pragma once
#include "support/TestPaths.h"
#include "support/WholeFile.h"

#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <gtest/gtest.h>
#include <unistd.h>

// The built program and the sources it imports, shared by the tests that run it.

inline const QString Program = QString::fromStdString(BinDir + "lorewick");

// The same text `copies` times, so a writer has enough to do.
inline QByteArray Repeated(const QByteArray& text, int copies) {
    QByteArray result;
    for (int i = 0; i < copies; ++i)
        result += text;
    return result;
}

// A data folder filled from the sample sources, scaled by `copies`.
inline void WriteSources(const QString& dataDir, int copies) {
    for (const std::string& source : SourceFiles) {
        const QByteArray sample = ReadFile(QString::fromStdString(SampleDir + source));
        ASSERT_FALSE(sample.isEmpty()) << source;
        WriteFile(dataDir + QString::fromStdString(source), Repeated(sample + "\r\n", copies));
    }
}

struct TRunResult {
    bool Finished = false;
    int ExitCode = -1;
    QString Output;
    QString Errors;
};

// Runs the program (already set up in `process`) with a bounded wait; a hang ends in a kill
// and Finished false.
inline TRunResult WaitForRun(QProcess& process, int timeout) {
    TRunResult result;
    result.Finished = process.waitForFinished(timeout);
    if (!result.Finished) {
        process.kill();
        process.waitForFinished();
    }
    result.ExitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.Output = QString::fromUtf8(process.readAllStandardOutput());
    result.Errors = QString::fromUtf8(process.readAllStandardError());
    return result;
}

inline TRunResult RunProgram(QProcess& process, const QStringList& arguments, int timeout = 60000) {
    process.start(Program, arguments);
    return WaitForRun(process, timeout);
}

inline TRunResult RunProgram(const QStringList& arguments, int timeout = 60000) {
    QProcess process;
    return RunProgram(process, arguments, timeout);
}

// The second user of the tests that run as root (setpriv needs no account for it), for what
// only matters where permissions hold: root reads every folder.
inline const uid_t OtherUid = 65534;

inline bool CanActAsOtherUser() {
    return ::geteuid() == 0 && !QStandardPaths::findExecutable("setpriv").isEmpty();
}

// Gives `path` and everything below it to the second user.
inline void GiveToOtherUser(const QString& path) {
    QProcess chown;
    chown.start("chown", {"-R", QString("%1:%1").arg(OtherUid), path});
    ASSERT_TRUE(chown.waitForFinished(10000));
    ASSERT_EQ(chown.exitCode(), 0);
}

// Runs the program as the second user, with `environment` and a bounded wait.
inline TRunResult
RunAsOtherUser(const QStringList& arguments,
               const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment(),
               int timeout = 60000) {
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start("setpriv",
                  QStringList{QString("--reuid=%1").arg(OtherUid),
                              QString("--regid=%1").arg(OtherUid), "--clear-groups", Program} +
                      arguments);
    return WaitForRun(process, timeout);
}
