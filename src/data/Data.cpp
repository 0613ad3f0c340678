#include "data/Data.h"

#include "common/Exception.h"
#include "common/Win1252.h"
#include "data/xLib.h"
#include "settings/Autostart.h"
#include "settings/SettingsStore.h"

#include <QCoreApplication>
#include <algorithm>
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

bool IsAscii(std::string_view text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

} // namespace

TDataValue TDataItem::Values(std::int32_t index) const {
    if (index < 0 || index >= ValueCount())
        throw Exception("Value index out of range (" + std::to_string(index) + ")");
    const TValueRef& value = Value(index);
    return TDataValue{value.BaseIndex, std::string(value.Name),
                      NodeOfSameDocument(FDatabase->Base(value.BaseIndex).Root, value.Node)};
}

std::vector<std::string> TDataItem::Names() const {
    std::vector<std::string> names;
    for (std::int32_t i = 0; i < FCount; ++i) {
        const std::string_view name = Value(i).Name;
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
    for (std::int32_t i = 0; i < FCount; ++i)
        if (!Value(i).Name.empty())
            return Value(i).Name;
    return {};
}

void TDataItem::AddValue(const TValueRef& value) {
    if (FCount < InlineValues)
        FFirst[FCount] = value;
    else
        FMore.push_back(value);
    ++FCount;
}

TDataItem* TDatabase::FindItem(const std::string& id) const {
    TDataItem* item = nullptr;
    FItems.TryGetObject(id, item);
    return item;
}

// One walk over the parsed children: a load files tens of thousands of records, and a handle,
// a converted copy of "id" and an allocated entry for each would cost more than the parse.
void TDatabase::AddBase(std::string name, const IXMLDOMNode& root) {
    const pugi::xml_node parsedRoot = ParsedNode(root);
    FBases.push_back(std::make_unique<TBase>(TBase{std::move(name), root}));
    const auto baseIndex = static_cast<std::int32_t>(FBases.size() - 1);
    for (pugi::xml_node child = parsedRoot.first_child(); child; child = child.next_sibling())
        AddRecord(baseIndex, child);
}

void TDatabase::AddRecord(std::int32_t baseIndex, pugi::xml_node node) {
    if (node.type() != pugi::node_element) // text, a comment or a processing instruction
        return;
    const char* id = node.attribute("id").value();
    if (!*id)
        return;
    std::string ansiId; // only an identifier outside ASCII needs converting
    if (!IsAscii(id)) {
        ansiId = Utf8ToAnsi(id);
        id = ansiId.c_str();
    }
    TDataItem* item = FItems.FindOrAdd(
        id, [&] { return NewItem(std::string(id)); },
        [](const TDataItem* created) -> const std::string& { return created->Id(); });

    std::string_view name = node.attribute("name").value();
    const bool decode = !IsAscii(name) || name.find('&') != std::string_view::npos;
    if (decode) {
        std::string ansiName = Utf8ToAnsi(name);
        if (ansiName.find('&') != std::string::npos) // every escape begins with "&"
            ansiName = UnescapeXML(ansiName);
        name = Keep(std::move(ansiName));
    }
    item->AddValue({baseIndex, node, name});
}

TDataItem* TDatabase::NewItem(std::string id) {
    if (FItemBlocks.empty() || FItemBlocks.back().size() == ItemBlockSize) {
        FItemBlocks.emplace_back();
        FItemBlocks.back().reserve(ItemBlockSize);
    }
    return &FItemBlocks.back().emplace_back(*this, std::move(id));
}

std::string_view TDatabase::Keep(std::string text) {
    return FDecodedTexts.emplace_back(std::move(text));
}

TDatabase* Database() {
    return DatabaseInstance();
}

void LoadDatabase() {
    TDatabase*& instance = DatabaseInstance();
    if (instance)
        return;
    instance = new TDatabase();
    for (const TBaseFile& base : BaseFiles) {
        IXMLDOMDocument2 document;
        LoadXMLDocument(DataDir() + base.FileName, true, document);
        instance->AddBase(base.Name, document.documentElement());
    }
}

std::vector<std::string> DatabaseFileNames() {
    std::vector<std::string> names;
    for (const TBaseFile& base : BaseFiles)
        names.emplace_back(base.FileName);
    return names;
}

void ResetDatabaseForTesting() {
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
    if (!complete)
        SaveSettings(settings);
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
