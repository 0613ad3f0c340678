/*
 * Converts file names between the system's bytes and QString with Qt's file-name codec.
 */
#include "common/FileNames.h"

#include <QFile>

QString FileNameToQString(std::string_view fileName) {
    return QFile::decodeName(QByteArray(fileName.data(), static_cast<qsizetype>(fileName.size())));
}

std::string QStringToFileName(const QString& fileName) {
    return QFile::encodeName(fileName).toStdString();
}
