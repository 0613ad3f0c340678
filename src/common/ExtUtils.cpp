/*
 * Provides text and file helpers for the program. Loaded text has every line end as CRLF, and the
 * marker and token functions report a miss through what they return. The log file's name is one
 * static string that ResetLogFile sets at start-up, or clears when no usable log file exists, and
 * LogFileName reads back.
 */
#include "common/ExtUtils.h"

#include "common/InputFile.h"
#include "common/Win1252.h"

#include <QFile>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

EFOpenError::EFOpenError(const std::string& fileName, const std::string& reason)
    : Exception("Cannot open file \"" + fileName + "\". " + reason) {}

EFCreateError::EFCreateError(const std::string& fileName, const std::string& reason)
    : Exception("Cannot create file \"" + fileName + "\". " + reason) {}

// Reads the file whole, up to MaxInputFileSize, and writes each CR, LF or CRLF as CRLF, ending the
// last line too: "a\nb" gives "a\r\nb\r\n".
std::string LoadTextFile(const std::string& fileName) {
    const QByteArray bytes = ReadRegularFile(fileName, MaxInputFileSize);

    std::string result;
    result.reserve(bytes.size() + bytes.size() / 16);
    qsizetype lineStart = 0;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        if (c != '\r' && c != '\n')
            continue;
        result.append(bytes.constData() + lineStart, i - lineStart).append("\r\n");
        // CR then LF is one break, so the LF is skipped instead of giving an empty line.
        if (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n')
            ++i;
        lineStart = i + 1;
    }
    if (lineStart < bytes.size())
        result.append(bytes.constData() + lineStart, bytes.size() - lineStart).append("\r\n");
    return result;
}

// Keeps what lies after the first startMarker and before the first endMarker behind it, with the
// markers when includeMarkers is set; a missing or empty startMarker keeps the front, an empty
// endMarker keeps the rest, but a missing endMarker gives "". Example: "a[b]c" with "[" and "]"
// gives "b".
std::string TextBetween(std::string text, std::string_view startMarker, std::string_view endMarker,
                        bool includeMarkers) {
    if (!startMarker.empty()) {
        const size_t start = text.find(startMarker);
        if (start != std::string::npos)
            text.erase(0, includeMarkers ? start : start + startMarker.size());
    }
    if (!endMarker.empty()) {
        const size_t end = text.find(endMarker);
        if (end == std::string::npos)
            return {};
        text.resize(includeMarkers ? end + endMarker.size() : end);
    }
    return text;
}

// Puts newText in place of what lies between the markers: "a[b]c" with "[", "]" and "x" gives
// "a[x]c". Unlike TextBetween, a missing endMarker keeps the rest after newText while an empty one
// drops it, and a missing startMarker replaces everything before endMarker.
std::string ReplaceBetween(std::string text, std::string_view startMarker,
                           std::string_view endMarker, std::string_view newText,
                           bool includeMarkers) {
    std::string result;
    if (!startMarker.empty()) {
        const size_t start = text.find(startMarker);
        if (start != std::string::npos) {
            const size_t headLength = includeMarkers ? start : start + startMarker.size();
            result.assign(text, 0, headLength);
            text.erase(0, headLength);
        }
    }
    result += newText;
    if (!endMarker.empty()) {
        const size_t end = text.find(endMarker);
        if (end == std::string::npos)
            result += text;
        else
            result.append(text, includeMarkers ? end + endMarker.size() : end);
    }
    return result;
}

TCharSet CharSetOf(std::string_view text) {
    TCharSet set;
    for (unsigned char c : text)
        set.set(c);
    return set;
}

// Cuts the next token and its delimiter off the front of text, after leading spaces. Inside quotes
// delimiters do not count: each quote character opens a level that the same character closes, so
// "'a,b',c" with "," gives "'a,b'" and leaves "c"; an unclosed quote takes the rest.
std::string NextQuotedToken(std::string& text, std::string_view delimiters, std::string_view quotes,
                            bool skipRepeated) {
    const TCharSet delimiterSet = CharSetOf(delimiters);
    const TCharSet quoteSet = CharSetOf(quotes);
    auto isDelimiter = [&](size_t i) {
        return i < text.size() && delimiterSet.test(static_cast<unsigned char>(text[i]));
    };
    auto skipSpaces = [&](size_t i) {
        while (i < text.size() && text[i] == ' ')
            ++i;
        return i;
    };

    std::string quoteStack;
    const size_t start = skipSpaces(0);
    size_t i = start;
    for (; i < text.size(); ++i) {
        if (quoteStack.empty() && isDelimiter(i))
            break;
        const char c = text[i];
        if (quoteSet.test(static_cast<unsigned char>(c))) {
            if (!quoteStack.empty() && quoteStack.back() == c)
                quoteStack.pop_back();
            else
                quoteStack.push_back(c);
        }
    }
    std::string token = text.substr(start, i - start);

    // When space is a delimiter, the spaces after the token are passed first, so "a  ,b" with " ,"
    // leaves "b".
    i = skipSpaces(i);
    if (isDelimiter(i)) {
        ++i;
        while (skipRepeated && isDelimiter(i))
            ++i;
    }
    text.erase(0, i);
    return token;
}

std::string NextToken(std::string& text, std::string_view delimiters, bool skipRepeated) {
    return NextQuotedToken(text, delimiters, {}, skipRepeated);
}

// Trims every byte up to space from both ends; the unsigned test keeps bytes above 127.
std::string_view TrimControls(std::string_view text) {
    const auto blank = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    return text;
}

std::string ReplaceAll(std::string_view text, std::string_view oldText, std::string_view newText) {
    // An empty oldText would match everywhere without advancing, so the text is returned
    // unchanged.
    if (oldText.empty())
        return std::string(text);
    std::string result;
    size_t from = 0;
    // Matches do not overlap: replacing "aa" by "b" in "aaa" gives "ba".
    for (size_t at; (at = text.find(oldText, from)) != std::string_view::npos;
         from = at + oldText.size())
        result.append(text, from, at - from).append(newText);
    result.append(text, from);
    return result;
}

namespace {

std::string& LogFileNameState() {
    static std::string name;
    return name;
}

} // namespace

// Replaces the file name's extension with ".log", or appends it; a dot in a folder does not count:
// "/opt/a.d/run" gives "/opt/a.d/run.log", "/bin/a.exe" gives "/bin/a.log".
std::string LogFileNameFor(const std::string& executablePath) {
    const size_t folderEnd = executablePath.find_last_of('/');
    const size_t nameStart = folderEnd == std::string::npos ? 0 : folderEnd + 1;
    const size_t dot = executablePath.find_last_of('.');
    if (dot == std::string::npos || dot < nameStart)
        return executablePath + ".log";
    return executablePath.substr(0, dot) + ".log";
}

void ResetLogFile(const std::string& executablePath) {
    std::string& state = LogFileNameState();
    state = LogFileNameFor(executablePath);
    // Opened without O_CREAT: only a log file that somebody placed there is emptied, and only
    // a regular file of this user: the program's folder may be writable by others, and a
    // link planted there must not empty the file it leads to. O_NONBLOCK keeps a FIFO from
    // holding up the start.
    const int fd = ::open(state.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        state.clear();
        return;
    }
    struct stat info;
    const bool own = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::geteuid();
    // Only an own regular file that could be emptied stays the log; otherwise logging is off.
    if (!own || ::ftruncate(fd, 0) != 0)
        state.clear();
    ::close(fd);
}

void ResetLogFile() {
    std::error_code error;
    // With no readable /proc/self/exe there is no executable path, so logging is off.
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) {
        LogFileNameState().clear();
        return;
    }
    ResetLogFile(exe.native());
}

const std::string& LogFileName() {
    return LogFileNameState();
}

void Notice(const QString& text) {
    const QByteArray line = "Lorewick: " + text.toLocal8Bit() + '\n';
    std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), stderr);
}
