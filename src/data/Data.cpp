#include "data/Data.h"

#include "common/Exception.h"
#include "common/FileNames.h"
#include "common/InputFile.h"
#include "common/Win1252.h"
#include "data/xLib.h"
#include "settings/Autostart.h"
#include "settings/SettingsStore.h"

#include <QCoreApplication>
#include <QFile>
#include <algorithm>
#include <atomic>
#include <bit>
#include <exception>
#include <optional>
#include <pthread.h>
#include <sched.h>
#include <thread>
#include <utility>

namespace {

struct TBaseFile {
    const char* Name;
    const char* FileName;
};

// In load order; the position is the base index.
constexpr TBaseFile BaseFiles[] = {
    {"Oracle", "oracle.xml"},
    {"Card Summary", "cards_summary.xml"},
};

// Never freed: the database lives until the process ends, and a program that is ending has
// better things to do than to give back memory one entry at a time. The pointer keeps it
// reachable, so leak checkers do not count it.
TDatabase*& DatabaseInstance() {
    static TDatabase* instance = nullptr;
    return instance;
}

// Entries per block of the database's entry storage.
constexpr std::size_t ItemBlockSize = 4096;
// The buckets of the hash list whose order the database keeps (common/HashList.h).
constexpr std::size_t ListBuckets = 1024;
// A value names its base in three bits.
constexpr std::size_t MaxBases = 8;

// A key is compared and hashed up to its first zero byte, as the hash list's text keys are.
std::string_view KeyText(std::string_view id) {
    return id.substr(0, id.find('\0'));
}

// An index slot holds an entry's number plus one in its low bits (0: a free slot) and the top
// bits of the entry's hash above them. Two files of at most 256 MiB hold far fewer records.
constexpr int SlotNumberBits = 26;
constexpr std::uint32_t SlotNumberMask = (1u << SlotNumberBits) - 1;

std::uint32_t SlotFor(std::uint32_t hash, std::size_t number) {
    return (hash & ~SlotNumberMask) | static_cast<std::uint32_t>(number + 1);
}

// Slots for `count` entries, a power of two: at most three quarters in use. (The hash bits in
// each slot pass over most other entries without fetching them, so fuller is still quick.)
std::size_t IndexSlotsFor(std::size_t count) {
    std::size_t size = 64;
    while (3 * size < 4 * count)
        size *= 2;
    return size;
}

// The index slot where the search for `hash` starts; its low bits are its bucket, shared by
// every entry of the bucket, so all of them are mixed in.
std::size_t FirstSlot(std::uint32_t hash, int shift) {
    return static_cast<std::size_t>((hash * 0x9E3779B1u) >> shift);
}

// The file's text when it can be read; otherwise nothing, and the XML parser reads the file
// (and says what is wrong with it).
std::optional<TFileText> ReadRecordFile(const std::string& fileName) {
    QFile file(FileNameToQString(fileName));
    std::string reason;
    if (!OpenRegularFile(file, MaxInputFileSize, reason))
        return std::nullopt;
    const qint64 size = file.size();
    // Not cleared first: the read fills it.
    TFileText text{std::make_unique_for_overwrite<char[]>(static_cast<std::size_t>(size)),
                   static_cast<std::size_t>(size)};
    if (file.read(text.Bytes.get(), size) != size)
        return std::nullopt;
    return text;
}

bool IsAscii(std::string_view text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

} // namespace

// A large database has millions of entries: keep them as small as they were made.
static_assert(sizeof(TDataItem) == 48);

TDataValue TDataItem::Values(std::int32_t index) const {
    if (index < 0 || index >= ValueCount())
        throw Exception("Value index out of range (" + std::to_string(index) + ")");
    const TValueRef& value = Value(index);
    const TBase& base = FDatabase->Base(value.BaseIndex);
    const IXMLDOMNode node =
        base.Root ? NodeOfSameDocument(base.Root, pugi::xml_node(base.Records[value.Record]))
                  : ParseElementText(base.Text.View().substr(value.Record, value.Length));
    return TDataValue{static_cast<std::int32_t>(value.BaseIndex),
                      std::string(FDatabase->NameOf(value)), node};
}

std::string_view TDataItem::RecordElement(std::int32_t index) const {
    const TValueRef& value = Value(index);
    const TBase& base = FDatabase->Base(value.BaseIndex);
    return base.Root ? std::string_view() : base.Text.View().substr(value.Record, value.Length);
}

std::vector<std::string> TDataItem::Names() const {
    std::vector<std::string> names;
    for (std::int32_t i = 0, count = ValueCount(); i < count; ++i) {
        const std::string_view name = FDatabase->NameOf(Value(i));
        const bool known =
            name.empty() || std::any_of(names.begin(), names.end(),
                                        [&](auto& other) { return AnsiSameText(other, name); });
        if (!known)
            names.emplace_back(name);
    }
    return names;
}

std::string TDataItem::DisplayName() const {
    return std::string(DisplayNameText());
}

std::string_view TDataItem::DisplayNameText() const {
    for (std::int32_t i = 0, count = ValueCount(); i < count; ++i)
        if (const std::string_view name = FDatabase->NameOf(Value(i)); !name.empty())
            return name;
    return {};
}

std::string_view TDataItem::IdText() const {
    const std::string_view text = FIdKept ? std::string_view(FDatabase->FKeptIds)
                                          : FDatabase->Base(FFirst[0].BaseIndex).Text.View();
    return text.substr(FIdAt, FIdLength);
}

void TDatabase::DropLastValue(TDataItem& item) {
    if (!item.FMore) {
        --item.FInlineCount;
        return;
    }
    std::vector<TDataItem::TValueRef>& more = FMoreValues[item.FMore - 1];
    more.pop_back();
    if (more.empty()) {
        std::vector<TDataItem::TValueRef>().swap(more);
        item.FMore = 0;
    }
}

void TDatabase::AddValue(TDataItem& item, const TDataItem::TValueRef& value) {
    if (!item.FMore && item.FInlineCount < TDataItem::InlineValues) {
        item.FFirst[item.FInlineCount++] = value;
        return;
    }
    if (!item.FMore) {
        FMoreValues.emplace_back();
        item.FMore = static_cast<std::uint32_t>(FMoreValues.size());
    }
    FMoreValues[item.FMore - 1].push_back(value);
}

TDataItem* TDatabase::Items(std::int32_t index) const {
    if (index < 0 || index >= Count())
        HashListDetail::RaiseItemNotFound(index);
    return &ItemAt(FOrder[static_cast<std::size_t>(index)]);
}

TDataItem* TDatabase::FindItem(const std::string& id) const {
    const std::string_view key = KeyText(id);
    return Find(key, HashListDetail::TextKeyHash(key, true));
}

TDataItem& TDatabase::ItemAt(std::size_t number) const {
    return const_cast<TDataItem&>(FItemBlocks[number / ItemBlockSize][number % ItemBlockSize]);
}

TDataItem* TDatabase::Find(std::string_view key, std::uint32_t hash) const {
    if (FIndex.empty())
        return nullptr;
    for (std::size_t slot = FirstSlot(hash, FIndexShift);;
         slot = (slot + 1) & (FIndex.size() - 1)) {
        if (FIndex[slot] == 0)
            return nullptr;
        // Most other entries are passed over on the hash's bits in the slot, without fetching
        // them from memory.
        if ((FIndex[slot] ^ hash) & ~SlotNumberMask)
            continue;
        TDataItem& item = ItemAt((FIndex[slot] & SlotNumberMask) - 1);
        if (item.FHash == hash && HashListDetail::TextKeysEqual(KeyText(item.IdText()), key, true))
            return &item;
    }
}

void TDatabase::IndexItem(std::size_t number) {
    if (IndexSlotsFor(number + 1) > FIndex.size()) {
        RebuildIndex();
        return;
    }
    PlaceInIndex(number);
}

// Into the first free slot from the entry's own, the index having room.
void TDatabase::PlaceInIndex(std::size_t number) {
    std::size_t slot = FirstSlot(ItemAt(number).FHash, FIndexShift);
    while (FIndex[slot] != 0)
        slot = (slot + 1) & (FIndex.size() - 1);
    FIndex[slot] = SlotFor(ItemAt(number).FHash, number);
}

void TDatabase::RebuildIndex() {
    const std::size_t count = ItemCount();
    std::vector<std::uint32_t>().swap(FIndex); // the old one goes before the new one comes
    if (count == 0)
        return;
    FIndex.assign(IndexSlotsFor(count), 0);
    FIndexShift = 32 - std::countr_zero(FIndex.size());
    for (std::size_t number = 0; number < count; ++number)
        PlaceInIndex(number);
}

// A stable counting sort of the entries by bucket: within a bucket they stay in the order
// they were filed, as in the hash list.
void TDatabase::Reorder() {
    const std::size_t count = ItemCount();
    std::vector<std::uint32_t> start(ListBuckets + 1, 0);
    for (std::size_t number = 0; number < count; ++number)
        ++start[(ItemAt(number).FHash & (ListBuckets - 1)) + 1];
    for (std::size_t bucket = 1; bucket <= ListBuckets; ++bucket)
        start[bucket] += start[bucket - 1];
    FOrder.resize(count);
    for (std::size_t number = 0; number < count; ++number)
        FOrder[start[ItemAt(number).FHash & (ListBuckets - 1)]++] =
            static_cast<std::uint32_t>(number);
}

// One walk over the parsed children: a load files tens of thousands of records, and a handle,
// a converted copy of "id" and an allocated entry for each would cost more than the parse.
void TDatabase::AddBase(std::string name, const IXMLDOMNode& root) {
    const pugi::xml_node parsedRoot = ParsedNode(root);
    if (FBases.size() == MaxBases)
        throw Exception("Too many database files");
    FBases.push_back(std::make_unique<TBase>(TBase{std::move(name), root, {}, {}}));
    const auto baseIndex = static_cast<std::int32_t>(FBases.size() - 1);
    for (pugi::xml_node child = parsedRoot.first_child(); child; child = child.next_sibling())
        AddRecord(baseIndex, child);
    FBases.back()->Records.shrink_to_fit();
    Reorder();
}

bool TDatabase::AddBaseText(std::string name, TFileText text) {
    if (FBases.size() == MaxBases)
        throw Exception("Too many database files");
    // Offsets into the text are 32-bit, names' lengths 28-bit.
    if (text.Size >= (std::size_t(1) << 28))
        return false;
    const std::size_t items = ItemCount(), decoded = FDecodedTexts.size();
    FBases.push_back(std::make_unique<TBase>(TBase{std::move(name), {}, std::move(text), {}}));
    const auto baseIndex = static_cast<std::int32_t>(FBases.size() - 1);
    if (ScanRecords(FBases.back()->Text.View(),
                    [&](const TScannedRecord& record) { AddScannedRecord(baseIndex, record); })) {
        Reorder();
        return true;
    }
    DropLastBase(items, decoded);
    return false;
}

std::size_t TDatabase::ItemCount() const {
    return FItemBlocks.empty()
               ? 0
               : (FItemBlocks.size() - 1) * ItemBlockSize + FItemBlocks.back().size();
}

// The last base's values are the last of each entry's, and its new entries the last ones
// filed: taken back from the end, the database is as it was, order and all. (Their kept
// identifiers stay until the database goes.)
void TDatabase::DropLastBase(std::size_t items, std::size_t decoded) {
    const auto baseIndex = static_cast<std::int32_t>(FBases.size() - 1);
    while (ItemCount() > items) {
        FItemBlocks.back().pop_back();
        if (FItemBlocks.back().empty())
            FItemBlocks.pop_back();
    }
    for (std::vector<TDataItem>& block : FItemBlocks)
        for (TDataItem& item : block)
            while (item.ValueCount() > 0 &&
                   item.Value(item.ValueCount() - 1).BaseIndex == baseIndex)
                DropLastValue(item);
    FDecodedTexts.resize(decoded);
    FBases.pop_back();
    RebuildIndex();
    Reorder();
}

void TDatabase::AddRecord(std::int32_t baseIndex, pugi::xml_node node) {
    if (node.type() != pugi::node_element) // text, a comment or a processing instruction
        return;
    std::vector<pugi::xml_node_struct*>& records = FBases.back()->Records;
    TDataItem::TValueRef where;
    where.Record = static_cast<std::uint32_t>(records.size());
    where.BaseIndex = static_cast<std::uint32_t>(baseIndex);
    records.push_back(node.internal_object());
    File(node.attribute("id").value(), false, node.attribute("name").value(), false, where);
}

void TDatabase::AddScannedRecord(std::int32_t baseIndex, const TScannedRecord& record) {
    const char* text = FBases.back()->Text.Bytes.get();
    TDataItem::TValueRef where;
    where.Record = static_cast<std::uint32_t>(record.Element.data() - text);
    where.Length = static_cast<std::uint32_t>(record.Element.size());
    where.BaseIndex = static_cast<std::uint32_t>(baseIndex);
    File(record.Id, !record.IdResolved, record.Name, !record.NameResolved, where);
}

void TDatabase::File(std::string_view id, bool idInText, std::string_view name, bool nameInText,
                     TDataItem::TValueRef where) {
    if (id.empty())
        return;
    // Only an identifier outside ASCII needs converting.
    if (!IsAscii(id)) {
        FIdBuffer = Utf8ToAnsi(id);
        id = FIdBuffer;
        idInText = false;
    }
    const std::string_view key = KeyText(id);
    const std::uint32_t hash = HashListDetail::TextKeyHash(key, true);
    TDataItem* item = Find(key, hash);
    if (!item)
        item = NewItem(id, idInText, hash);

    const bool decode = !IsAscii(name) || name.find('&') != std::string_view::npos;
    // A name in the text is kept as its place in the record's element, in 16 bits each.
    const std::size_t nameAt =
        nameInText && !name.empty()
            ? static_cast<std::size_t>(name.data() - FBases.back()->Text.Bytes.get()) - where.Record
            : 0;
    if (name.empty()) {
        // no name: an empty one
    } else if (decode) {
        std::string ansiName = Utf8ToAnsi(name);
        if (ansiName.find('&') != std::string::npos) // every escape begins with "&"
            ansiName = UnescapeXML(ansiName);
        where.Name = Keep(std::move(ansiName));
        where.Decoded = 1;
    } else if (!nameInText || nameAt > 0xFFFF || name.size() > 0xFFFF) {
        where.Name = Keep(std::string(name));
        where.Decoded = 1;
    } else {
        where.Name = static_cast<std::uint32_t>(nameAt << 16 | name.size());
    }
    AddValue(*item, where);
}

TDataItem* TDatabase::NewItem(std::string_view id, bool idInText, std::uint32_t hash) {
    const std::size_t number = ItemCount();
    if (number + 1 >= SlotNumberMask)
        throw Exception("Too many cards");
    if (FItemBlocks.empty() || FItemBlocks.back().size() == ItemBlockSize) {
        FItemBlocks.emplace_back();
        FItemBlocks.back().reserve(ItemBlockSize);
    }
    TDataItem& item = FItemBlocks.back().emplace_back(*this, hash);
    if (idInText) {
        item.FIdAt = static_cast<std::uint32_t>(id.data() - FBases.back()->Text.Bytes.get());
    } else {
        item.FIdAt = static_cast<std::uint32_t>(FKeptIds.size());
        item.FIdKept = 1;
        FKeptIds += id;
    }
    item.FIdLength = static_cast<std::uint32_t>(id.size());
    IndexItem(number);
    return &item;
}

std::uint32_t TDatabase::Keep(std::string text) {
    FDecodedTexts.push_back(std::move(text));
    return static_cast<std::uint32_t>(FDecodedTexts.size() - 1);
}

std::string_view TDatabase::NameOf(const TDataItem::TValueRef& value) const {
    if (value.Decoded)
        return FDecodedTexts[value.Name];
    const std::uint32_t length = value.Name & 0xFFFF;
    if (length == 0)
        return {};
    return Base(value.BaseIndex).Text.View().substr(value.Record + (value.Name >> 16), length);
}

namespace {

// Reads a base from `dir` into `database`: its text when the scan reads it, else its document.
void ReadBase(TDatabase& database, const std::string& dir, const TBaseFile& base) {
    const std::string fileName = dir + base.FileName;
    std::optional<TFileText> text = ReadRecordFile(fileName);
    if (text && database.AddBaseText(base.Name, std::move(*text)))
        return;
    IXMLDOMDocument2 document;
    LoadXMLDocument(fileName, true, document);
    database.AddBase(base.Name, document.documentElement());
}

// A database read ahead on a thread of its own. The thread writes the database and the error
// before it sets `Finished`; the main thread reads them only after that.
struct TPreload {
    std::thread Thread;
    std::unique_ptr<TDatabase> Database = std::make_unique<TDatabase>();
    std::exception_ptr Error;
    std::atomic<bool> Finished{false};
    std::atomic<bool> Abandoned{false}; // the main thread reads the files itself
    // A program that ends while the thread reads waits for it, so that nothing it uses is
    // destroyed under it.
    ~TPreload() {
        if (Thread.joinable())
            Thread.join();
    }
};

std::unique_ptr<TPreload>& Preload() {
    static std::unique_ptr<TPreload> preload;
    return preload;
}

// Preloads that LoadDatabase did not wait for: each ends by itself (after the base it reads),
// and the program waits for them only when it ends.
std::vector<std::unique_ptr<TPreload>>& AbandonedPreloads() {
    static std::vector<std::unique_ptr<TPreload>> abandoned;
    return abandoned;
}

// The reading thread yields to every other thread of the machine. It cannot be raised again
// (that takes a privilege), so a load that cannot wait reads the files itself instead.
void LowerThreadPriority() {
    sched_param parameters{};
    pthread_setschedparam(pthread_self(), SCHED_IDLE, &parameters);
}

void ReadAhead(TPreload& state, const std::string& dir, const std::function<void()>& done) {
    LowerThreadPriority();
    try {
        for (const TBaseFile& base : BaseFiles) {
            if (state.Abandoned)
                break;
            ReadBase(*state.Database, dir, base);
        }
    } catch (...) {
        state.Error = std::current_exception();
    }
    if (state.Abandoned)
        state.Database.reset();
    state.Finished = true;
    if (done)
        done();
}

} // namespace

TDatabase* Database() {
    return DatabaseInstance();
}

void LoadDatabase() {
    TDatabase*& instance = DatabaseInstance();
    if (instance)
        return;
    if (std::unique_ptr<TPreload> preload = std::move(Preload())) {
        if (preload->Finished) {
            preload->Thread.join();
            instance = preload->Database.release();
            if (preload->Error)
                std::rethrow_exception(preload->Error);
            return;
        }
        // Still reading at idle priority, which could take long on a busy machine: a lookup
        // waits no longer than it did without the preload.
        preload->Abandoned = true;
        AbandonedPreloads().push_back(std::move(preload));
    }
    instance = new TDatabase();
    for (const TBaseFile& base : BaseFiles)
        ReadBase(*instance, DataDir(), base);
}

void PreloadDatabase(std::function<void()> done) {
    if (DatabaseInstance() || Preload())
        return;
    auto preload = std::make_unique<TPreload>();
    // The data folder is found here, on the main thread, where everything else asks for it.
    preload->Thread = std::thread(ReadAhead, std::ref(*preload), DataDir(), std::move(done));
    Preload() = std::move(preload);
}

std::vector<std::string> DatabaseFileNames() {
    std::vector<std::string> names;
    for (const TBaseFile& base : BaseFiles)
        names.emplace_back(base.FileName);
    return names;
}

void ResetDatabaseForTesting() {
    Preload().reset();
    AbandonedPreloads().clear();
    delete std::exchange(DatabaseInstance(), nullptr);
}

// ---------------------------------------------------------------------------------------------
// Settings

namespace {

const std::string OpenShortCutValue = "OpenShortCut";
const std::string SearchShortCutValue = "SearchShortCut";
const std::string UseInsInsShortCutValue = "UseInsInsShortCut";

} // namespace

void DefaultSettings(TSettings& settings) {
    settings = TSettings();
}

TSettings LoadSettings() {
    std::string saveFailure;
    TSettings settings = LoadSettingsForStart(saveFailure);
    if (!saveFailure.empty())
        throw Exception(saveFailure);
    return settings;
}

TSettings LoadSettingsForStart(std::string& saveFailure) {
    TSettings settings;
    DefaultSettings(settings);
    bool complete = true;
    TSettingsStore store;
    if (store.Open()) {
        if (store.ValueExists(OpenShortCutValue))
            settings.OpenShortCut = store.ReadString(OpenShortCutValue);
        else
            complete = false;
        if (store.ValueExists(SearchShortCutValue))
            settings.SearchShortCut = store.ReadString(SearchShortCutValue);
        else
            complete = false;
        if (store.ValueExists(UseInsInsShortCutValue))
            settings.UseInsInsShortCut = store.ReadInteger(UseInsInsShortCutValue) != 0;
        else
            complete = false;
        // Without an autostart folder the entry's absence says nothing: keep the default.
        if (Autostart::FolderExists())
            settings.AutoRun = Autostart::EntryExists();
        else
            complete = false;
    } else {
        complete = false;
    }
    if (!complete) {
        try {
            SaveSettings(settings);
        } catch (const Exception& error) {
            saveFailure = error.Message();
        }
    }
    return settings;
}

void SaveSettings(const TSettings& settings) {
    TSettingsStore store;
    store.Open(); // keeps values this version does not know
    store.SetString(OpenShortCutValue, settings.OpenShortCut);
    store.SetString(SearchShortCutValue, settings.SearchShortCut);
    store.SetInteger(UseInsInsShortCutValue, settings.UseInsInsShortCut ? 1 : 0);
    store.Save(); // the three values in one step
    if (settings.AutoRun)
        Autostart::WriteEntry(QCoreApplication::applicationFilePath());
    else
        Autostart::DeleteEntry();
}
