#pragma once
#include <QString>
#include <string>
#include <string_view>

// File and folder names are the system's own bytes (UTF-8 here), held in std::string from
// where the system gives them to the file call. They never pass through the Windows-1252
// codec of data text, so any name works; only a part taken from card text (a picture's
// symbol) is converted, where it is joined to a path.

QString FileNameToQString(std::string_view fileName);
std::string QStringToFileName(const QString& fileName);
