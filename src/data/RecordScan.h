#pragma once
#include <functional>
#include <string>
#include <string_view>

// The records of a database file read straight from its text, without building a tree, so
// that the database can keep the text alone and parse a record again when it is shown.
//
// The scan reads the plain layout the import writes: a root element whose children are the
// record elements (whitespace between them allowed), each holding nothing but CDATA sections
// and whitespace, in UTF-8 without declaration, with plain ASCII names. Anything else (a
// declaration or byte order mark of another encoding, a comment, text, a nested element, a
// reference the scan does not resolve exactly as the XML parser does, a malformed file) makes
// the text not plain: the caller then hands the file to the XML parser, which reads it or says
// what is wrong with it. For a plain text, parsing a record's element text on its own gives
// the same element, attributes and sections as parsing the whole file.

struct TScannedRecord {
    std::string_view Element; // the record element's text, from its "<" to its end tag's ">"
    // The "id" and "name" attributes as the XML parser delivers them (UTF-8); empty when
    // absent. A value with references is resolved into a buffer valid during the call only.
    std::string_view Id, Name;
    bool IdResolved = false;   // Id lies in that buffer, not in the text
    bool NameResolved = false; // Name lies in that buffer, not in the text
};

// True when the whole of `text` has the plain layout (a file's text, byte order mark and all).
bool IsPlainRecordText(std::string_view text);

// Calls `record` for each record of `text`, in document order, as it reads them. False when
// the text turns out not to be plain: the records handed over until then are to be taken
// back by the caller (the scan reads the files once, so it cannot know beforehand).
bool ScanRecords(std::string_view text, const std::function<void(const TScannedRecord&)>& record);
