/*
 * Reads the card index XML once and keeps the parsed document alive, since every stored entries
 * text and identifier key is a view into it. Each record element with an "id" gets a slot in
 * FEntries holding its first CDATA text. FById maps the identifier to that slot, and FByName maps
 * the folded name to it, but only for names with letters beyond ASCII. Find tries those name keys
 * before the identifier, then falls back to the name map for plain names. ForEachEntry and
 * RarityLetter then split an entries text into set and rarity pairs.
 */
#include "find/CardIndexFile.h"

#include "common/ExtUtils.h"
#include "common/Win1252.h"
#include "data/xLib.h"

#include <algorithm>

namespace {

bool IsAscii(std::string_view text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

} // namespace

TCardIndexFile::TCardIndexFile(const std::string& fileName) {
    try {
        LoadXMLDocument(fileName, false, FDocument);
    } catch (const Exception& error) {
        FProblem = error.Message();
        return;
    }
    FPresent = true;
    const pugi::xml_node root = ParsedNode(FDocument.documentElement());
    for (const pugi::xml_node record : root.children()) {
        const std::string_view id = record.attribute("id").value();
        // Comments, text and records without an identifier take no slot, so positions count only
        // kept records.
        if (record.type() != pugi::node_element || id.empty())
            continue;
        std::string_view entries;
        // A record without CDATA still gets a slot, with an empty entries text.
        for (const pugi::xml_node child : record.children())
            if (child.type() == pugi::node_cdata && entries.empty())
                entries = child.value();
        const auto position = static_cast<std::uint32_t>(FEntries.size());
        FEntries.push_back(entries);
        // The first record of an identifier or a name counts, as the database's first does.
        FById.emplace(id, position);
        const std::string_view name = record.attribute("name").value();
        // Plain names are left out, so the name map stays small and Find reaches it for them only
        // after the identifier fails.
        if (!IsAscii(name))
            FByName.emplace(AnsiSortKey(UnescapeXML(Utf8ToAnsi(name))), position);
    }
}

std::optional<std::string_view> TCardIndexFile::Find(std::string_view id,
                                                     std::string_view name) const {
    const bool plainName = IsAscii(name);
    if (!plainName)
        if (const auto byName = FByName.find(AnsiSortKey(name)); byName != FByName.end())
            return FEntries[byName->second];
    if (const auto byId = FById.find(id); byId != FById.end())
        return FEntries[byId->second];
    // The empty check spares folding the name when no record had a non-ASCII name.
    if (plainName && !FByName.empty())
        if (const auto byName = FByName.find(AnsiSortKey(name)); byName != FByName.end())
            return FEntries[byName->second];
    return std::nullopt;
}

void TCardIndexFile::ForEachEntry(
    std::string_view text, const std::function<void(std::string_view, std::string_view)>& entry) {
    while (!text.empty()) {
        const std::size_t comma = text.find(',');
        const std::string_view item = TrimControls(text.substr(0, comma));
        // A trailing comma leaves an empty text, which ends the loop; empty items like the middle
        // one of "OR-C,,Promo" are skipped.
        text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
        if (item.empty())
            continue;
        // The last dash splits the item, so "OR-C" gives ("OR", "C"); a leading dash as in "-C"
        // gives the whole item as the set.
        const std::size_t dash = item.rfind('-');
        if (dash == std::string_view::npos || dash == 0)
            entry(item, {});
        else
            entry(TrimControls(item.substr(0, dash)), TrimControls(item.substr(dash + 1)));
    }
}

std::string_view TCardIndexFile::RarityLetter(std::string_view rarity) {
    std::size_t end = rarity.size();
    // Only trailing digits go: "C12" gives "C", and an all-digit rarity gives an empty letter.
    while (end > 0 && rarity[end - 1] >= '0' && rarity[end - 1] <= '9')
        --end;
    return rarity.substr(0, end);
}
