/*
 * Reads, holds and writes the settings file. Open checks the file, reads at most 64 KiB and hands
 * the content to Parse, which fills FValues line by line or rejects the whole file. A rejected
 * file is renamed aside by SetAside, and whether that worked sets FWritable. Reads look a value up
 * by name and kind; setters change FValues and remember the first name changed, which Save names
 * in its errors. Save refuses when an unusable file stayed in place or the file is read-only, and
 * otherwise writes Serialize's output atomically.
 */
#include "settings/SettingsStore.h"

#include "common/AtomicFile.h"
#include "common/Exception.h"
#include "common/ExtUtils.h"
#include "common/FileNames.h"
#include "common/InputFile.h"
#include "common/LineEscapes.h"
#include "common/Win1252.h"

#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStringDecoder>
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <sys/stat.h>

namespace {

// Settings are a few short lines; anything larger is not ours.
constexpr qint64 MaxFileSize = 64 * 1024;

bool IsNameChar(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '.' || c == '-';
}

bool IsValidName(std::string_view name) {
    return !name.empty() && std::all_of(name.begin(), name.end(), IsNameChar);
}

bool IsValidUtf8(std::string_view text) {
    // Stateless, so an incomplete sequence at the end of the text counts as an error instead of
    // being kept for more input.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    [[maybe_unused]] const QString decoded = decoder(QByteArrayView(text.data(), text.size()));
    return !decoder.hasError();
}

// A DWORD read as a signed 32-bit number: -2147483648 to 4294967295 are accepted.
bool ParseInteger(std::string_view text, int32_t& value) {
    // Parsed into 64 bits so that values up to 4294967295 fit, then wrapped through uint32_t:
    // 4294967295 reads as -1 and 2147483648 as -2147483648. from_chars takes a leading minus but
    // no plus sign or spaces.
    int64_t wide = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, wide);
    if (error != std::errc() || stop != end || wide < INT32_MIN || wide > UINT32_MAX)
        return false;
    value = static_cast<int32_t>(static_cast<uint32_t>(wide));
    return true;
}

std::string_view TrimmedLeft(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    return text;
}

std::string_view Trimmed(std::string_view text) {
    text = TrimmedLeft(text);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

std::string Message(const char* format, const std::string& name) {
    std::string message(format);
    // Each format given here holds one %s, which is replaced by the name.
    message.replace(message.find("%s"), 2, name);
    return message;
}

[[noreturn]] void Fail(const char* format, const std::string& name) {
    throw Exception(Message(format, name));
}

// The message with the system's reason after it.
[[noreturn]] void Fail(const char* format, const std::string& name, const std::string& reason) {
    throw Exception(Message(format, name) + ". " + reason);
}

} // namespace

TSettingsStore::TSettingsStore() : TSettingsStore(DefaultPath()) {}

TSettingsStore::TSettingsStore(QString path) : FPath(std::move(path)) {}

QString TSettingsStore::DefaultPath() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           "/Lorewick/Lorewick.conf";
}

bool TSettingsStore::Open() {
    FValues.clear();
    FWritable = true;
    QFile file(FPath);
    struct stat info; // a link to a file not made yet counts as no file
    // stat follows links. Any failure here, including a missing file, returns false with FWritable
    // left true, so nothing is set aside.
    if (::stat(QFile::encodeName(FPath).constData(), &info) != 0)
        return false;
    std::string reason;
    if (OpenRegularFile(file, MaxFileSize, reason)) {
        // Reading one byte past the limit tells a file that is larger than 64 KiB at read time
        // from one of exactly 64 KiB.
        const QByteArray content = file.read(MaxFileSize + 1);
        if (content.size() <= MaxFileSize && Parse(content))
            return true;
        reason = "it cannot be read as settings";
    }
    // A parse can fail after some lines were stored, so the half-read values are dropped and
    // defaults apply.
    FValues.clear();
    FWritable = SetAside(reason);
    return false;
}

bool TSettingsStore::Parse(QByteArray content) {
    // Editors add what we never write: a byte order mark, CR LF or CR alone (a value never
    // holds a raw CR: ours are escaped), no newline at the end.
    if (content.startsWith("\xEF\xBB\xBF"))
        content.remove(0, 3);
    std::string_view rest(content.constData(), content.size());
    while (!rest.empty()) {
        // Each pass takes the text up to the next CR or LF and drops that end: CR LF as a pair,
        // otherwise one character. So CR CR gives an empty line, which is skipped.
        const std::string_view line = rest.substr(0, rest.find_first_of("\r\n"));
        rest.remove_prefix(line.size());
        if (rest.starts_with("\r\n"))
            rest.remove_prefix(2);
        else if (!rest.empty())
            rest.remove_prefix(1);
        // Blank lines and lines whose first non-blank character is # are skipped.
        if (Trimmed(line).empty() || Trimmed(line).front() == '#')
            continue;
        // Name=k:text, with spaces allowed around the "=" and the integer
        const size_t equals = line.find('=');
        if (equals == std::string_view::npos)
            return false;
        const std::string_view name = Trimmed(line.substr(0, equals));
        const std::string_view right = TrimmedLeft(line.substr(equals + 1));
        // Example: "  Size = d: 12 " gives name "Size", kind 'd' and data "12". Only 'd' data is
        // trimmed, so "a=s: x" keeps the text " x".
        if (right.size() < 2 || right[1] != ':')
            return false;
        const char kind = right[0];
        std::string_view data = right.substr(2);
        if (kind == 'd')
            data = Trimmed(data);
        // Any letter is accepted as a kind and kept with its raw text, so values of kinds this
        // program does not read survive a save.
        if (!IsValidName(name) || !std::isalpha(static_cast<unsigned char>(kind)) ||
            !IsValidUtf8(data) || data.find('\0') != data.npos)
            return false;
        TValue value{kind, std::string(data)};
        int32_t integer = 0;
        // A string is held unescaped here and escaped again by Serialize.
        if (kind == 's' && !UnescapeLineText(data, value.Text))
            return false;
        // The integer is only checked here. The text is what is stored, and ReadInteger parses it
        // again.
        if (kind == 'd' && !ParseInteger(data, integer))
            return false;
        // A later line with the same name replaces an earlier one.
        FValues[std::string(name)] = std::move(value);
    }
    return true;
}

QByteArray TSettingsStore::Serialize() const {
    std::string content = "# Lorewick settings\n";
    // std::map iterates in byte order of the names, so the saved file lists values sorted,
    // whatever order they were set or read in.
    for (const auto& [name, value] : FValues)
        content += name + '=' + value.Kind + ':' +
                   (value.Kind == 's' ? EscapeLineText(value.Text, false) : value.Text) + '\n';
    return QByteArray::fromStdString(content);
}

bool TSettingsStore::SetAside(const std::string& reason) {
    const QString badPath = FPath + ".bad";
    const QByteArray from = QFile::encodeName(FPath), to = QFile::encodeName(badPath);
    // rename() replaces an older copy in one step and moves a link or a FIFO as it is.
    const bool moved = ::rename(from.constData(), to.constData()) == 0;
    if (!moved)
        FSetAsideFailure = std::strerror(errno);
    Notice("the settings file " + FPath + " is unusable (" + QString::fromLocal8Bit(reason) +
           "); " +
           (moved ? "it is kept as " + badPath
                  : "it could not be moved aside: " + QString::fromLocal8Bit(FSetAsideFailure)) +
           ", defaults are used.");
    // The result becomes FWritable. While the unusable file is still in place, Save refuses
    // instead of replacing it.
    return moved;
}

bool TSettingsStore::ValueExists(const std::string& name) const {
    return FValues.contains(name);
}

const std::string& TSettingsStore::TextOfKind(const std::string& name, char kind) const {
    const auto found = FValues.find(name);
    // A missing name and a name of another kind raise the same exception.
    if (found == FValues.end() || found->second.Kind != kind)
        Fail("Invalid data type for '%s'", name);
    return found->second.Text;
}

std::string TSettingsStore::ReadString(const std::string& name) const {
    // Stored as UTF-8 and handed out in the program's Windows-1252 texts.
    return Utf8ToAnsi(TextOfKind(name, 's'));
}

int32_t TSettingsStore::ReadInteger(const std::string& name) const {
    int32_t value = 0;
    ParseInteger(TextOfKind(name, 'd'), value); // checked when the file was read
    return value;
}

void TSettingsStore::SetString(const std::string& name, const std::string& value) {
    Set(name, {'s', AnsiToUtf8(value)});
}

void TSettingsStore::SetInteger(const std::string& name, int32_t value) {
    Set(name, {'d', std::to_string(value)});
}

// Only the first name since the last successful save is remembered, so a failing Save keeps naming
// that one even after later sets.
void TSettingsStore::Set(const std::string& name, TValue value) {
    FValues[name] = std::move(value);
    if (FFirstUnsaved.empty())
        FFirstUnsaved = name;
}

void TSettingsStore::Save() {
    if (!FWritable)
        Fail("Failed to set data for '%s'", FFirstUnsaved,
             "The unusable settings file could not be moved aside: " + FSetAsideFailure);
    // A file the user made read-only is kept as it is: a save would replace it, being a new file.
    struct stat info;
    // Only a regular file whose owner-write bit is clear counts as read-only. stat follows a link,
    // so a read-only target of a link also stops the save.
    if (::stat(QFile::encodeName(FPath).constData(), &info) == 0 && S_ISREG(info.st_mode) &&
        (info.st_mode & S_IWUSR) == 0)
        Fail("Failed to set data for '%s'", FFirstUnsaved,
             "The settings file " + QStringToFileName(FPath) + " is read-only");
    std::error_code folderError;
    // Creates any missing parent folders; folders that already exist are no error.
    std::filesystem::create_directories(
        QFile::encodeName(QFileInfo(FPath).absolutePath()).constData(), folderError);
    if (folderError)
        Fail("Failed to set data for '%s'", FFirstUnsaved, folderError.message());
    try {
        // A dotfile manager may link the file from elsewhere: the link stays, its file is replaced.
        TAtomicFile file(FPath, TAtomicFile::TLinks::ReplaceLinkTarget);
        file.Write(Serialize());
        file.Commit();
    } catch (const ESaveError& error) {
        Fail("Failed to set data for '%s'", FFirstUnsaved, error.Message());
    }
    // Cleared only after a successful commit, so a failed save keeps naming the same value on the
    // next try.
    FFirstUnsaved.clear();
}
