#pragma once
#include "common/HashList.h"
#include "data/RecordScan.h"
#include "data/xXML.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// The card database: one entry per card identifier, gathering every record that the two
// database files hold for the card. The database keeps each file's text once and refers to
// each record's place in it: a record is parsed again, on its own, when it is asked for. A
// file whose layout the plain scan does not read (data/RecordScan.h) is parsed whole instead,
// and its entries refer to the elements of that document, which lives as long as the
// database.

// One record of a card. Copying it shares the node.
struct TDataValue {
    std::int32_t BaseIndex = 0; // 0: "Oracle", 1: "Card Summary"
    std::string Name;           // the decoded "name" attribute, possibly empty
    IXMLDOMNode Node;           // the record element
};
using TDataValueArray = std::vector<TDataValue>;

class TDatabase;

class TDataItem {
public:
    TDataItem(const TDatabase& database, std::uint32_t hash) : FDatabase(&database), FHash(hash) {}
    TDataItem(const TDataItem&) = delete;
    TDataItem& operator=(const TDataItem&) = delete;
    TDataItem(TDataItem&&) = default;

    // The identifier as the first record of the card spelled it.
    std::string Id() const { return std::string(IdText()); }
    std::int32_t ValueCount() const;
    // A copy of the value at `index`, 0 to ValueCount() - 1; raises outside that range.
    TDataValue Values(std::int32_t index) const;
    // Without parsing the record, for readers of every card: the base of the value at
    // `index`, and its element as the file spells it (a base kept as text has the plain layout
    // of data/RecordScan.h), or the empty text in a base kept as a document. In range only.
    std::int32_t BaseIndexOf(std::int32_t index) const { return Value(index).BaseIndex; }
    std::string_view RecordElement(std::int32_t index) const;
    // The distinct non-empty names of the records, case ignored, in the order first met.
    std::vector<std::string> Names() const;
    // The first name, or the empty text when no record has one.
    std::string DisplayName() const;
    // The same without a copy, valid while the database lives.
    std::string_view DisplayNameText() const;

private:
    friend class TDatabase;
    // What an entry keeps of a record, in 12 bytes: a large database holds millions. In a
    // base kept as text, the record is its element's text (`Length` bytes from offset
    // `Record`); in a base kept as a document, it is the base's record number `Record`. The
    // name is either the database's decoded text number `Name` (`Decoded`), or lies in the
    // record's element, the upper half of `Name` its offset there and the lower its length.
    struct TValueRef {
        std::uint32_t Record = 0;
        std::uint32_t Length : 28 = 0;
        std::uint32_t Decoded : 1 = 0;
        std::uint32_t BaseIndex : 3 = 0;
        std::uint32_t Name = 0;
    };
    const TValueRef& Value(std::int32_t index) const;
    // The identifier: in the text of the first record's base, or kept by the database.
    std::string_view IdText() const;

    // Most cards have one record in each file: their values need no allocation of their own.
    // A large database has millions of entries: an entry is packed into 48 bytes.
    static constexpr std::int32_t InlineValues = 2;
    const TDatabase* FDatabase;
    std::uint32_t FHash;     // of the identifier, case ignored: it decides the entry's place
    std::uint32_t FIdAt = 0; // the identifier's offset in its text
    std::uint32_t FIdLength : 29 = 0;
    std::uint32_t FIdKept : 1 = 0; // the text is the database's kept identifiers
    std::uint32_t FInlineCount : 2 = 0;
    std::uint32_t FMore = 0; // 0, or 1 + the number of the database's list of further values
    TValueRef FFirst[InlineValues];
};

// A file's text, read whole.
struct TFileText {
    std::unique_ptr<char[]> Bytes;
    std::size_t Size = 0;
    std::string_view View() const { return {Bytes.get(), Size}; }
};

// A loaded database file: its text, or, when it was parsed whole, its root element, which
// keeps the document alive, and its record elements.
struct TBase {
    std::string Name;
    IXMLDOMNode Root;
    TFileText Text;
    std::vector<pugi::xml_node_struct*> Records;
};

class TDatabase {
public:
    TDatabase() = default;
    TDatabase(const TDatabase&) = delete;
    TDatabase& operator=(const TDatabase&) = delete;

    std::int32_t Count() const { return static_cast<std::int32_t>(FOrder.size()); }
    // The entry at `index` in the database's order (neither alphabetical nor file order: that
    // of a hash list of 1,024 buckets, common/HashList.h, keyed by the identifier with case
    // ignored); raises EListError "Item not found ($0...)" outside 0 to Count() - 1.
    TDataItem* Items(std::int32_t index) const;
    // The entry whose identifier equals `id` ignoring case, or null.
    TDataItem* FindItem(const std::string& id) const;

    // For the load: appends a base and files every child of `root` under its "id", in
    // document order; a child that is not an element, or has no "id" or an empty one, is
    // skipped. Raises for a null `root`.
    void AddBase(std::string name, const IXMLDOMNode& root);
    // The same for a file's text, which the base keeps, when it has the plain layout
    // (data/RecordScan.h). Otherwise the database is left as it was and the result is false.
    bool AddBaseText(std::string name, TFileText text);
    const TBase& Base(std::int32_t index) const { return *FBases[static_cast<std::size_t>(index)]; }

private:
    friend class TDataItem;
    void AddRecord(std::int32_t baseIndex, pugi::xml_node node);
    void AddScannedRecord(std::int32_t baseIndex, const TScannedRecord& record);
    // Files a record under `id` (UTF-8, as the file holds it), named `name` (UTF-8, resolved
    // once); each `...InText` when it lies in the base's text. Skips an empty `id`.
    void File(std::string_view id, bool idInText, std::string_view name, bool nameInText,
              TDataItem::TValueRef where);
    TDataItem* NewItem(std::string_view id, bool idInText, std::uint32_t hash);
    void AddValue(TDataItem& item, const TDataItem::TValueRef& value);
    void DropLastValue(TDataItem& item);
    TDataItem& ItemAt(std::size_t number) const;
    std::size_t ItemCount() const;
    // The entry whose identifier's key (up to its first zero byte) is `key`, or null.
    TDataItem* Find(std::string_view key, std::uint32_t hash) const;
    void IndexItem(std::size_t number);
    void RebuildIndex();
    void PlaceInIndex(std::size_t number);
    // Lists the entries in the database's order, once a base is filed or taken back.
    void Reorder();
    // Takes back what the last base filed, down to `items` entries and `decoded` kept texts.
    void DropLastBase(std::size_t items, std::size_t decoded);
    // A decoded text kept for the life of the database; its number.
    std::uint32_t Keep(std::string text);
    std::string_view NameOf(const TDataItem::TValueRef& value) const;

    std::vector<std::unique_ptr<TBase>> FBases;
    // The entries in the order they were filed, in blocks that never move.
    std::vector<std::vector<TDataItem>> FItemBlocks;
    std::deque<std::string> FDecodedTexts;
    // The values of entries with more than TDataItem::InlineValues.
    std::vector<std::vector<TDataItem::TValueRef>> FMoreValues;
    // The identifiers that do not lie in their base's text as they are compared: converted,
    // resolved, or from a base kept as a document.
    std::string FKeptIds;
    std::string FIdBuffer; // the identifier being filed, when it needed converting
    // Open addressing from the identifiers' hashes to entry numbers, at most three quarters of
    // the slots in use.
    std::vector<std::uint32_t> FIndex;
    int FIndexShift = 32;
    std::vector<std::uint32_t> FOrder; // the entry numbers in the database's order
};

// Inline: readers of every card ask for every value.
inline std::int32_t TDataItem::ValueCount() const {
    return FMore
               ? InlineValues + static_cast<std::int32_t>(FDatabase->FMoreValues[FMore - 1].size())
               : static_cast<std::int32_t>(FInlineCount);
}

inline const TDataItem::TValueRef& TDataItem::Value(std::int32_t index) const {
    return index < InlineValues
               ? FFirst[index]
               : FDatabase->FMoreValues[FMore - 1][static_cast<std::size_t>(index - InlineValues)];
}

// The database, or null before LoadDatabase first ran.
TDatabase* Database();
// Creates the database and loads "oracle.xml" and then "cards_summary.xml" from DataDir(),
// once per process: the database is published before reading, so after an error it keeps
// what was loaded, and a later call does nothing. Errors propagate to the caller. The
// database is never freed: it lives until the process ends.
void LoadDatabase();
// The database's files in the data folder, in load order ("oracle.xml" first).
std::vector<std::string> DatabaseFileNames();
// Reads the database on a thread of its own, at idle priority, for LoadDatabase to take over:
// called afterwards, LoadDatabase publishes that database (and raises the error that ended
// its reading, if one did) instead of reading the files, and waits for the reading when it
// has not ended yet. `done` runs on the reading thread when it ends. Does nothing when the
// database exists or is being read already. Call it on the main thread, as LoadDatabase.
void PreloadDatabase(std::function<void()> done);
// Forgets the database so that the next LoadDatabase starts afresh (after a preload, which it
// waits for). Tests only: entries handed out before are destroyed.
void ResetDatabaseForTesting();

// ---------------------------------------------------------------------------------------------
// Settings: the per-user settings file and the autostart entry.

// The program's four settings. Starting at login is not stored as a value: it is the presence
// of the autostart entry.
struct TSettings {
    bool AutoRun = true;
    std::string OpenShortCut = "Ctrl+`";
    std::string SearchShortCut = "Ctrl+Shift+`";
    bool UseInsInsShortCut = true;
};

void DefaultSettings(TSettings& settings);
// Reads the settings; when the file, one of its values or the autostart folder is missing,
// writes all of them back (so the first start enables starting at login). Fails with
// "Invalid data type for '<name>'" for a value of the wrong kind, and with the save's error when
// the write-back fails.
TSettings LoadSettings();
// The same, but a failed write-back is put into `saveFailure` instead of raised, and the
// settings read (or the defaults) are given all the same.
TSettings LoadSettingsForStart(std::string& saveFailure);
// Writes the three values and creates or deletes the autostart entry, whose command is this
// executable with "/auto". Fails with "Failed to set data for '<name>'".
void SaveSettings(const TSettings& settings);
