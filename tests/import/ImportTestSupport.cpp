/*
 * Reads written XML back as TRecord values, runs a converter on text placed in a temporary file,
 * and gives each test a temporary data folder. RecordsOf walks the root's children and takes their
 * id and name attributes, "<absent>" when missing. It collects every child node's value and
 * reports a test failure for any child that is not CDATA. RecordsOfFile and Convert both end in
 * RecordsOf. TDataFolder creates the oracle, cardindex and summary subfolders, then writes or
 * removes files by paths relative to itself.
 */
#include "import/ImportTestSupport.h"

#include "data/xLib.h"
#include "support/TestPaths.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

std::string TRecord::Attribute(const std::string& name) const {
    return GetAttributeValue(Node.attributes(), name, "<absent>");
}

std::vector<TRecord> RecordsOf(const IXMLDOMNode& root) {
    std::vector<TRecord> records;
    const IXMLDOMNodeList children = root.childNodes();
    for (int i = 0; i < children.length(); ++i) {
        const IXMLDOMNode child = children.item(i);
        TRecord record;
        record.Node = child;
        record.Id = GetAttributeValue(child.attributes(), "id", "<absent>");
        record.Name = GetAttributeValue(child.attributes(), "name", "<absent>");
        const IXMLDOMNodeList content = child.childNodes();
        for (int j = 0; j < content.length(); ++j) {
            // EXPECT rather than ASSERT, so a stray node is reported and its value is still
            // collected.
            EXPECT_EQ(content.item(j).nodeType(), NodeCDataSection);
            record.CData.push_back(content.item(j).nodeValue());
        }
        records.push_back(std::move(record));
    }
    return records;
}

std::vector<TRecord> RecordsOfFile(const std::string& fileName) {
    IXMLDOMDocument2 document;
    LoadXMLDocument(fileName, true, document);
    return RecordsOf(document.documentElement());
}

std::vector<TRecord> Convert(const TConverter& converter, const std::string& source) {
    QTemporaryDir dir;
    const std::string fileName = dir.path().toStdString() + "/source.txt";
    WriteFile(fileName, source);
    IXMLDOMDocument2 document;
    NewXMLDocument(document);
    const IXMLDOMNode root = document.createElement("table");
    document.setDocumentElement(root);
    converter(fileName, root);
    return RecordsOf(root);
}

// FDataDir is built from Path(), which reads FDir. This works only because FDir is declared before
// FDataDir, so it is constructed first.
TDataFolder::TDataFolder() : FDataDir(Path()) {
    for (const char* folder : {"oracle", "cardindex", "summary"})
        QDir(FDir.path()).mkpath(folder);
}

std::string TDataFolder::Path() const {
    return FDir.path().toStdString() + "/";
}

void TDataFolder::CopySample() const {
    for (const std::string& name : SourceFiles)
        Write(name, ReadFile(SampleDir + name));
}

void TDataFolder::Write(const std::string& relativeName, const std::string& bytes) const {
    WriteFile(Path() + relativeName, bytes);
}

void TDataFolder::Remove(const std::string& relativeName) const {
    QFile::remove(QString::fromStdString(Path() + relativeName));
}
