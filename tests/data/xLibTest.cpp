/*
 * Tests the shared helpers of the XML library layer: the single factory object, the program
 * folder, the data folder lookup and its setter, and how LoadXMLDocument behaves on a good file,
 * on a missing or malformed one and on schema namespaces. LoadError turns a thrown Exception into
 * its message so failures can be matched as text, with an empty string meaning the load raised
 * nothing. The data folder test runs in a child process, so its environment change and the lookup
 * it triggers stay out of the other tests.
 */
#include "data/xLib.h"
#include "support/DataDir.h"

#include "common/Exception.h"
#include "support/TestPaths.h"
#include "support/WholeFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

std::string LoadError(const std::string& fileName, const TNamespaceArray& namespaces = {}) {
    IXMLDOMDocument2 document;
    try {
        LoadXMLDocument(fileName, true, document, namespaces);
    } catch (const Exception& e) {
        return e.Message();
    }
    return "";
}

} // namespace

TEST(XLib, FactoryIsOneObject) {
    // Two calls give the same address, so every caller shares one instance.
    EXPECT_EQ(&Factory(), &Factory());
}

TEST(XLib, AppDirIsTheExecutablesFolder) {
    // AppDir is Qt's application folder with a trailing slash added.
    EXPECT_EQ(AppDir(), QCoreApplication::applicationDirPath().toStdString() + "/");
}

// Run in a fresh process, where no test has moved the data folder yet. The test programs
// have no "Data" beside them, so a user's database is the first match (the whole order is
// in DataFolderTest).
TEST(XLibDeathTest, DataDirIsFoundOnceFromTheProgramsFolderAndTheEnvironment) {
    // The threadsafe style runs the test binary again for the child, so the child starts without
    // state left by tests already run in the parent.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto found = [] {
        QTemporaryDir home;
        const std::string user = home.path().toStdString() + "/lorewick/Data/";
        WriteFile(user + "oracle.xml", "<cards/>");
        // XDG_DATA_HOME is pointed at the temporary home only after the user's database file
        // exists there, so the lookup can find lorewick/Data under it.
        qputenv("XDG_DATA_HOME", home.path().toUtf8());
        return DataDir() == user && UserDataDir() == user;
    };
    // The lambda runs only in the child. Its result becomes the exit code, which is 0 when both
    // lookups name the user folder.
    EXPECT_EXIT(std::exit(found() ? 0 : 1), testing::ExitedWithCode(0), "");
}

TEST(XLib, SetDataDirEndsThePathWithASlash) {
    const TDataDir restored;
    // A path without a trailing slash gets one; a path that already ends in one keeps it, not
    // doubled.
    SetDataDir("/nonexistent/data");
    EXPECT_EQ(DataDir(), "/nonexistent/data/");
    SetDataDir("/nonexistent/other/");
    EXPECT_EQ(DataDir(), "/nonexistent/other/");
}

TEST(XLib, LoadsTheFileIntoANewDocument) {
    QTemporaryDir dir;
    const std::string path = dir.filePath("root.xml").toStdString();
    WriteFile(path, "<root marker=\"yes\"><child/></root>");
    IXMLDOMDocument2 document;
    LoadXMLDocument(path, true, document);
    ASSERT_TRUE(document);
    const IXMLDOMNode root = document.documentElement();
    EXPECT_EQ(GetAttributeValue(root.attributes(), "marker", ""), "yes");
    EXPECT_EQ(root.childNodes().length(), 1);
}

TEST(XLib, NewDocumentsAreEmpty) {
    IXMLDOMDocument2 first, second;
    NewXMLDocument(first);
    NewXMLDocument(second);
    ASSERT_TRUE(first);
    EXPECT_FALSE(first.documentElement());
    // Separate calls give distinct documents, each without a root element.
    EXPECT_FALSE(first == second);
}

TEST(XLib, AMissingOrMalformedFileRaisesTheParseError) {
    QTemporaryDir dir;
    const std::string malformed = dir.filePath("bad.xml").toStdString();
    WriteFile(malformed, "<table><card></table>");
    for (const std::string& file : {dir.filePath("missing.xml").toStdString(), malformed}) {
        const std::string message = LoadError(file);
        // rfind at position 0 tests for a prefix. Both the missing file and the malformed one must
        // start with the parse error header and also name the file.
        EXPECT_EQ(message.rfind("XML Parse Error (0x", 0), 0u) << message;
        EXPECT_NE(message.find(file), std::string::npos) << message;
    }
}

TEST(XLib, SchemaNamespacesAreRefusedBeforeReading) {
    const std::string message =
        LoadError(FixturesDir + "data/two_bases/oracle.xml", {{"urn:cards", "cards.xsd"}});
    EXPECT_EQ(message.rfind("XML schemas are not supported", 0), 0u) << message;
}
