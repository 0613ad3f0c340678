/*
 * Tests the string helpers: cutting and replacing between markers, taking quoted tokens, replacing
 * all occurrences and building byte sets. It also covers the integer and rectangle helpers,
 * LoadTextFile's line endings and open errors, and how the log file is named and reset. Each table
 * case streams its inputs, so a failure names it. File tests work inside a QTemporaryDir, which is
 * removed with everything in it when the test ends.
 */
#include "common/ExtUtils.h"
#include "support/WholeFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

std::string TempPath(const QTemporaryDir& dir, const char* name) {
    return dir.filePath(name).toStdString();
}

} // namespace

TEST(ExtUtils, TextBetweenCutsAtTheFirstMarkers) {
    struct Case {
        std::string text, start, end;
        bool include;
        std::string expected;
    };
    // Only the first start marker and the first end marker count. When the markers are kept, the
    // end marker is searched from the start marker. When they are dropped, it is searched after
    // it. For "<a>b</a>", "a>" is therefore found at 1 inside "<a>", giving "<a>", or at 6, giving
    // "b</". An empty start marker counts from the front, and an empty end marker runs to the end.
    const std::vector<Case> cases = {
        {"a[b]c", "[", "]", false, "b"},
        {"a[b]c", "[", "]", true, "[b]"},
        {"a[b]c", "{", "]", false, "a[b"}, // no start marker: nothing cut off the front
        {"a[b]c", "[", "}", false, ""},    // no end marker: empty
        {"a[b]c", "", "]", false, "a[b"},
        {"a[b]c", "[", "", true, "[b]c"},
        {"x<<y>>z>>", "<<", ">>", false, "y"},
        {"<a>b</a>", "<a>", "a>", true, "<a>"}, // the end marker is found inside the start
        {"<a>b</a>", "<a>", "a>", false, "b</"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TextBetween(c.text, c.start, c.end, c.include), c.expected)
            << c.text << " " << c.start << " " << c.end << " " << c.include;
}

TEST(ExtUtils, ReplaceBetweenReplacesWithOrWithoutTheMarkers) {
    struct Case {
        std::string text, start, end, replacement;
        bool include;
        std::string expected;
    };
    // Only the first marked span is replaced, as "a[b]c[d]" shows. With no end marker, the
    // replacement is inserted at the start marker. With both markers empty, the whole text is
    // replaced.
    const std::vector<Case> cases = {
        {"a[b]c", "[", "]", "x", false, "a[x]c"}, {"a[b]c", "[", "]", "x", true, "axc"},
        {"a[b", "[", "]", "x", true, "ax[b"},   // no end marker: inserted, nothing removed
        {"a[b]c", "[", "", "x", false, "a[x"},  // empty end marker: the rest is replaced
        {"a[b]c", "{", "]", "x", false, "x]c"}, // no start marker: replaced from the front
        {"a[b]c", "", "", "x", true, "x"},        {"a[b]c[d]", "[", "]", "", true, "ac[d]"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ReplaceBetween(c.text, c.start, c.end, c.replacement, c.include), c.expected)
            << c.text << " " << c.start << " " << c.end << " " << c.include;
}

TEST(ExtUtils, NextTokenTakesOneTokenAndLeavesTheRest) {
    struct Case {
        std::string text, delimiters, quotes;
        bool skipRepeated;
        std::string token, rest;
    };
    // The token is cut from the front of text, and text keeps what follows the delimiter. Spaces
    // before a token are dropped and spaces after it are kept. A delimiter inside quotes does not
    // end the token, and the quotes stay in it. An unmatched quote runs to the end of the text.
    // skipRepeated drops only delimiters that directly follow.
    const std::vector<Case> cases = {
        {"  one, two", ",", "", false, "one", " two"},
        {",,two", ",", "", false, "", ",two"},
        {",,two", ",", "", true, "", "two"},
        {"name , rest", ",", "", false, "name ", " rest"},
        {"a, ,b", ",", "", true, "a", " ,b"}, // spaces between delimiters are not skipped
        {"last", ",", "", false, "last", ""},
        {"", ",", "", false, "", ""},
        {"a;b,c", ",;", "", false, "a", "b,c"},
        {"'a,b',c", ",", "'", false, "'a,b'", "c"},
        {"'a,\"b,c\",d',e", ",", "'\"", false, "'a,\"b,c\",d'", "e"}, // different quotes nest
        {"'a,b,c", ",", "'", false, "'a,b,c", ""},                    // unmatched quote
        {"x'y,z", ",", "'", false, "x'y,z", ""},
        {"|a|b", "|", "|", false, "", "a|b"}, // both delimiter and quote ends a token
    };
    for (const auto& c : cases) {
        std::string text = c.text;
        EXPECT_EQ(NextQuotedToken(text, c.delimiters, c.quotes, c.skipRepeated), c.token) << c.text;
        EXPECT_EQ(text, c.rest) << c.text;
    }
    std::string text = "  one, two";
    // NextToken works like NextQuotedToken without quotes. The second call drops the space before
    // "two" and leaves the text empty.
    EXPECT_EQ(NextToken(text, ",", false), "one");
    EXPECT_EQ(NextToken(text, ",", false), "two");
    EXPECT_EQ(text, "");
}

TEST(ExtUtils, ReplaceAllReplacesNonOverlappingOccurrences) {
    // Occurrences are found left to right and do not overlap, so "aaa" gives "ba". Inserted text
    // is not searched again, so "abab" becomes "abababab" without looping. An empty search text
    // leaves the text unchanged.
    const std::vector<std::tuple<std::string, std::string, std::string, std::string>> cases = {
        {"aaa", "aa", "b", "ba"},           {"x", "", "y", "x"},
        {"a  b   c", "  ", " ", "a b  c"}, // one pass; callers loop to collapse runs
        {"abab", "ab", "abab", "abababab"}, {"none", "z", "y", "none"},
        {"{W}{U}", "}{", "} {", "{W} {U}"},
    };
    for (const auto& [text, oldText, newText, expected] : cases)
        EXPECT_EQ(ReplaceAll(text, oldText, newText), expected) << text;
}

TEST(ExtUtils, CharSetOfHoldsEveryByteOfTheText) {
    const TCharSet set = CharSetOf("a,\xFF");
    // Three distinct bytes give three set members, and byte 0xFF is member 255, not a negative
    // char.
    EXPECT_EQ(set.count(), 3u);
    EXPECT_TRUE(set.test('a') && set.test(',') && set.test(0xFF));
    EXPECT_TRUE(CharSetOf("").none());
}

TEST(ExtUtils, IntegerAndRectangleHelpers) {
    EXPECT_EQ(Iif(true, 1, 2), 1);
    EXPECT_EQ(Iif(false, 1, 2), 2);
    EXPECT_EQ(IntMax(-3, 2), 2);
    EXPECT_EQ(IntMin(-3, 2), -3);
    const QRect rect(QPoint(10, 20), QPoint(39, 24)); // left 10, top 20, right 40, bottom 25
    EXPECT_EQ(RectWidth(rect), 30);
    EXPECT_EQ(RectHeight(rect), 5);
    // A null QRect has width 0.
    EXPECT_EQ(RectWidth(QRect()), 0);
}

TEST(ExtUtils, LoadTextFileMakesEveryLineEndCrLf) {
    QTemporaryDir dir;
    const std::string path = TempPath(dir, "text.txt");
    // Lone CR, lone LF and CRLF all become CRLF, and a last line without an ending gets one.
    // "\n\r\n" counts as two line ends, not three. Empty input stays empty, and bytes that are not
    // ASCII pass through unchanged.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"a\nb", "a\r\nb\r\n"},
        {"a\r\nb\r\n", "a\r\nb\r\n"},
        {"a\rb\n\nc", "a\r\nb\r\n\r\nc\r\n"},
        {"a\n\r\nb", "a\r\n\r\nb\r\n"},
        {"\n", "\r\n"},
        {"", ""},
        {"caf\xE9\r", "caf\xE9\r\n"},
    };
    for (const auto& [content, expected] : cases) {
        WriteFile(path, content);
        EXPECT_EQ(LoadTextFile(path), expected);
    }
}

TEST(ExtUtils, LoadTextFileOfAMissingFileRaisesTheOpenError) {
    QTemporaryDir dir;
    const std::string path = TempPath(dir, "missing.txt");
    try {
        LoadTextFile(path);
        FAIL() << "no error";
    } catch (const EFOpenError& e) {
        // The message starts with the quoted path, and more than 20 characters beyond the path's
        // length means a reason follows it.
        EXPECT_EQ(e.Message().rfind("Cannot open file \"" + path + "\". ", 0), 0u) << e.Message();
        EXPECT_GT(e.Message().size(), path.size() + 20) << "a reason follows";
    }
    EXPECT_THROW(LoadTextFile(dir.path().toStdString()), EFOpenError); // a folder
}

TEST(ExtUtils, LogFileNameReplacesTheExecutablesExtension) {
    // Only the last dot of the last path component counts as the extension: a dot in a folder name
    // is kept, and a name without an extension has ".log" appended.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"/opt/app/lorewick", "/opt/app/lorewick.log"},
        {"/opt/app/lorewick.bin", "/opt/app/lorewick.log"},
        {"/opt/app.d/lorewick", "/opt/app.d/lorewick.log"},
        {"/opt/app/a.b.exe", "/opt/app/a.b.log"},
    };
    for (const auto& [exe, log] : cases)
        EXPECT_EQ(LogFileNameFor(exe), log);
}

TEST(ExtUtils, ResetLogFileEmptiesOnlyALogThatExists) {
    QTemporaryDir dir;
    const std::string exe = TempPath(dir, "lorewick");
    const std::string log = exe + ".log";

    // With no log file present, ResetLogFile creates none and logging stays off, shown by an empty
    // LogFileName.
    ResetLogFile(exe);
    EXPECT_EQ(LogFileName(), "");
    EXPECT_FALSE(QFile::exists(QString::fromStdString(log))) << "never created";

    WriteFile(log, "old lines\n");
    // An existing log is emptied and becomes the log in use.
    ResetLogFile(exe);
    EXPECT_EQ(LogFileName(), log);
    EXPECT_TRUE(QFile::exists(QString::fromStdString(log)));
    EXPECT_EQ(ReadFile(log), "");

    QFile::remove(QString::fromStdString(log));
    QDir().mkdir(QString::fromStdString(log)); // cannot be emptied: the log is off, no error
    EXPECT_NO_THROW(ResetLogFile(exe));
    EXPECT_EQ(LogFileName(), "");
}

// The program's folder may be writable by others: what they plant there is left alone.
TEST(ExtUtils, ResetLogFileLeavesLinksAndOtherUsersFilesAlone) {
    QTemporaryDir dir;
    const std::string exe = TempPath(dir, "lorewick");
    const std::string log = exe + ".log", victim = TempPath(dir, "victim");
    WriteFile(victim, "precious\n");

    // The log path is a link to another file. Resetting must neither follow it nor empty the
    // target, and logging stays off.
    ASSERT_EQ(::symlink(victim.c_str(), log.c_str()), 0);
    ResetLogFile(exe);
    EXPECT_EQ(ReadFile(victim), "precious\n");
    EXPECT_EQ(LogFileName(), "");

    QFile::remove(QString::fromStdString(log));
    WriteFile(log, "someone else's\n");
    if (::geteuid() != 0)
        GTEST_SKIP() << "giving a file to another user needs root";
    // A log owned by another user is left unchanged and not used; changing its owner needs root,
    // so the test is skipped otherwise.
    ASSERT_EQ(::chown(log.c_str(), 65534, 65534), 0);
    ResetLogFile(exe);
    EXPECT_EQ(ReadFile(log), "someone else's\n");
    EXPECT_EQ(LogFileName(), "");
}
