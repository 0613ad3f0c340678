#pragma once
#include <QByteArray>
#include <QByteArrayView>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <stdexcept>
#include <string>

// Whole files for the tests, the fuzz targets and the benchmarks. A file that cannot be read or
// written in full raises std::runtime_error naming it, so a broken set-up fails where it
// happens instead of showing as empty content later. The bytes come in the string type of the
// name: QByteArray for a QString, std::string for a std::string.

inline QByteArray ReadFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read " + path.toStdString() + ": " +
                                 file.errorString().toStdString());
    return file.readAll();
}

inline std::string ReadFile(const std::string& path) {
    return ReadFile(QString::fromStdString(path)).toStdString();
}

// Replaces the file, making its folder first.
inline void WriteFile(const QString& path, QByteArrayView bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(bytes.data(), bytes.size()) != bytes.size() || !file.flush())
        throw std::runtime_error("cannot write " + path.toStdString() + ": " +
                                 file.errorString().toStdString());
}

inline void WriteFile(const std::string& path, QByteArrayView bytes) {
    WriteFile(QString::fromStdString(path), bytes);
}
