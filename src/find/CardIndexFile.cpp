#include "find/CardIndexFile.h"

#include "common/Win1252.h"
#include "data/xLib.h"
#include "data/xXML.h"

namespace {

std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && static_cast<unsigned char>(text.front()) <= ' ')
        text.remove_prefix(1);
    while (!text.empty() && static_cast<unsigned char>(text.back()) <= ' ')
        text.remove_suffix(1);
    return text;
}

} // namespace

TCardIndexFile::TCardIndexFile(const std::string& fileName) {
    IXMLDOMDocument2 document;
    try {
        LoadXMLDocument(fileName, false, document);
    } catch (const Exception& error) {
        FProblem = error.Message();
        return;
    }
    FPresent = true;
    const IXMLDOMNodeList records = document.documentElement().childNodes();
    for (std::int32_t i = 0; i < records.length(); ++i) {
        const IXMLDOMNode record = records.item(i);
        if (record.nodeType() != NodeElement)
            continue;
        const IXMLDOMNamedNodeMap attributes = record.attributes();
        const std::string id = GetAttributeValue(attributes, "id", "");
        if (id.empty())
            continue;
        std::string text;
        const IXMLDOMNodeList children = record.childNodes();
        for (std::int32_t k = 0; k < children.length(); ++k)
            if (children.item(k).nodeType() == NodeCDataSection)
                text += children.item(k).nodeValue();
        FEntries.push_back(ParseEntries(text));
        // The first record of a name or identifier counts, as the database's first record does.
        FById.emplace(AnsiLowerCase(id), FEntries.size() - 1);
        const std::string name = UnescapeXML(GetAttributeValue(attributes, "name", ""));
        if (!name.empty())
            FByName.emplace(AnsiSortKey(name), FEntries.size() - 1);
    }
}

const std::vector<TIndexEntry>* TCardIndexFile::Find(std::string_view id,
                                                     std::string_view name) const {
    if (const auto byName = FByName.find(AnsiSortKey(name)); byName != FByName.end())
        return &FEntries[byName->second];
    if (const auto byId = FById.find(AnsiLowerCase(id)); byId != FById.end())
        return &FEntries[byId->second];
    return nullptr;
}

std::vector<TIndexEntry> TCardIndexFile::ParseEntries(std::string_view text) {
    std::vector<TIndexEntry> entries;
    while (!text.empty()) {
        const std::size_t comma = text.find(',');
        const std::string_view entry = Trimmed(text.substr(0, comma));
        text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
        if (entry.empty())
            continue;
        const std::size_t dash = entry.rfind('-');
        if (dash == std::string_view::npos || dash == 0)
            entries.push_back({std::string(entry), {}});
        else
            entries.push_back({std::string(Trimmed(entry.substr(0, dash))),
                               std::string(Trimmed(entry.substr(dash + 1)))});
    }
    return entries;
}
