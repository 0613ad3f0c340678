/*
 * Reads and writes a card list file in UTF-8: a title line, then one "time TAB id TAB name" line
 * per card, with the fields escaped. In memory, the ids and names are kept in Windows-1252. A read
 * parses the whole file or none of it: a file that cannot be opened or parsed is renamed to ".bad"
 * and an empty list is returned, with Writable telling whether that rename succeeded. A write
 * creates the missing folders and then goes through TAtomicFile.
 */
#include "history/CardListFile.h"
#include "common/AtomicFile.h"
#include "common/ExtUtils.h"
#include "common/InputFile.h"
#include "common/LineEscapes.h"
#include "common/Win1252.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace {

// 16 MiB.
constexpr qint64 MaxCardListSize = qint64(16) << 20;

bool IsAscii(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return (c & 0x80) == 0; });
}

// The field's text in Windows-1252; false on an unknown escape or a lone backslash.
bool Unescape(std::string_view field, std::string& text) {
    // A field with no backslash needs no unescaping, and a field that is all ASCII needs no
    // conversion either.
    if (field.find('\\') == field.npos) { // most fields: copied as they stand
        text = IsAscii(field) ? std::string(field) : Utf8ToAnsi(field);
        return true;
    }
    std::string utf8;
    if (!UnescapeLineText(field, utf8))
        return false;
    text = Utf8ToAnsi(utf8);
    return true;
}

bool ParseLine(std::string_view line, TCardEntry& entry) {
    // A line must hold exactly two tabs. For example, "42\tX1\tName" gives time 42, id "X1" and
    // name "Name".
    const size_t first = line.find('\t');
    const size_t second = first == line.npos ? line.npos : line.find('\t', first + 1);
    if (second == line.npos || line.find('\t', second + 1) != line.npos)
        return false;
    const std::string_view time = line.substr(0, first);
    const auto [end, error] = std::from_chars(time.data(), time.data() + time.size(), entry.Time);
    // std::from_chars takes no "+" sign, so "+5" fails there. "-3" does parse, but is refused
    // here. An empty id is refused, while an empty name is allowed.
    if (time.empty() || error != std::errc() || end != time.data() + time.size() || entry.Time < 0)
        return false;
    return Unescape(line.substr(first + 1, second - first - 1), entry.Id) && !entry.Id.empty() &&
           Unescape(line.substr(second + 1), entry.Name);
}

// Moves an unusable file aside, as the settings file is; false when it could not be moved.
bool SetAside(const QString& path, const std::string& reason) {
    const QString badPath = path + ".bad";
    const QByteArray from = QFile::encodeName(path), to = QFile::encodeName(badPath);
    // rename() replaces an older copy in one step and moves a link or a FIFO as it is.
    const bool moved = ::rename(from.constData(), to.constData()) == 0;
    // errno is read right after rename(), before any other call can change it.
    const QString failure = moved ? QString() : QString::fromLocal8Bit(std::strerror(errno));
    Notice("the file " + path + " is unusable (" + QString::fromLocal8Bit(reason) + "); " +
           (moved ? "it is kept as " + badPath : "it could not be moved aside: " + failure) +
           ", an empty list is used.");
    return moved;
}

} // namespace

// The whole content must be valid UTF-8 with no NUL byte, and its first line must equal `title`. A
// "\r" before a line's "\n" is dropped, and blank lines are skipped.
bool ParseCardList(std::string_view content, const std::string& title,
                   std::vector<TCardEntry>& entries) {
    entries.clear();
    if (!QByteArrayView(content.data(), content.size()).isValidUtf8() ||
        content.find('\0') != content.npos)
        return false;
    size_t at = 0;
    bool first = true;
    while (at < content.size()) {
        size_t end = content.find('\n', at);
        if (end == content.npos)
            end = content.size();
        std::string_view line = content.substr(at, end - at);
        at = end + 1;
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (first) {
            first = false;
            if (line != title)
                return false;
            continue;
        }
        if (line.empty())
            continue;
        TCardEntry entry;
        // A bad line returns false with any entries read before it still left in `entries`.
        if (!ParseLine(line, entry))
            return false;
        entries.push_back(std::move(entry));
    }
    // An empty file reads as an empty list, without a title line.
    return !first || content.empty();
}

std::string SerializeCardList(const std::string& title, const std::vector<TCardEntry>& entries) {
    std::string content = title + '\n';
    for (const TCardEntry& entry : entries)
        content += std::to_string(entry.Time) + '\t' + EscapeLineText(AnsiToUtf8(entry.Id), true) +
                   '\t' + EscapeLineText(AnsiToUtf8(entry.Name), true) + '\n';
    return content;
}

TCardListRead ReadCardListFile(const QString& path, const std::string& title) {
    TCardListRead result;
    // Only a path that is absent counts as no list. A dangling link goes on to be opened, fails,
    // and is set aside.
    if (!QFileInfo::exists(path) && !QFileInfo(path).isSymLink())
        return result;
    QFile file(path);
    std::string reason;
    if (!OpenRegularFile(file, MaxCardListSize, reason)) {
        result.Writable = SetAside(path, reason);
        return result;
    }
    const QByteArray content = file.readAll();
    if (!ParseCardList(std::string_view(content.constData(), content.size()), title,
                       result.Entries)) {
        // Drops any entries that were read before the line that failed.
        result.Entries.clear();
        result.Writable = SetAside(path, "not a list of cards");
    }
    return result;
}

void WriteCardListFile(const QString& path, const std::string& title,
                       const std::vector<TCardEntry>& entries) {
    // The folder is created first, so that saving to a new location works.
    std::error_code folderError;
    std::filesystem::create_directories(
        QFile::encodeName(QFileInfo(path).absolutePath()).constData(), folderError);
    if (folderError)
        throw ESaveError(folderError.message());
    TAtomicFile file(path);
    file.Write(QByteArray::fromStdString(SerializeCardList(title, entries)));
    // The content is written before Commit.
    file.Commit();
}
