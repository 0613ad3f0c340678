#include "find/CardFields.h"

#include "common/Win1252.h"
#include "data/Data.h"
#include "find/CardIndexFile.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace {

bool IsAscii(std::string_view text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// The text of a record's CDATA sections, UTF-8: read from the file's bytes where the database
// keeps them, else from the parsed record, copied into `joined`, which it may use either way.
std::string_view RecordText(const TDataItem& item, std::int32_t index, std::string& joined) {
    joined.clear();
    if (const auto sections = RecordSections(item.RecordElement(index), joined))
        return *sections;
    const TDataValue value = item.Values(index);
    joined.clear();
    for (const pugi::xml_node child : ParsedNode(value.Node).children())
        if (child.type() == pugi::node_cdata)
            joined.append(child.value());
    return joined;
}

// How common a byte of folded card text is, higher for rarer: the letters by their
// frequency in English, the space and the line end as the commonest, everything else rare.
constexpr std::array<std::uint8_t, 256> Rarity = [] {
    std::array<std::uint8_t, 256> rarity{};
    rarity.fill(40);
    constexpr std::string_view ByFrequency = " ETAOINSHRDLCUMWFGYPBVKJXQZ";
    for (std::size_t i = 0; i < ByFrequency.size(); ++i)
        rarity[static_cast<unsigned char>(ByFrequency[i])] = static_cast<std::uint8_t>(i + 1);
    rarity['\n'] = 0;
    return rarity;
}();

// The first place of `folded` from `at` on, or null. The search runs over the text for the
// needle's rarest character (memchr, many bytes at a time) and compares the rest there.
const char* Search(const char* at, const char* end, std::string_view folded) {
    std::size_t pick = 0;
    for (std::size_t i = 1; i < folded.size(); ++i)
        if (Rarity[static_cast<unsigned char>(folded[i])] >
            Rarity[static_cast<unsigned char>(folded[pick])])
            pick = i;
    const std::size_t tail = folded.size() - pick;
    for (const char* from = at + pick; from + tail <= end;) {
        const auto* found = static_cast<const char*>(
            memchr(from, folded[pick], static_cast<std::size_t>(end - from - (tail - 1))));
        if (!found)
            return nullptr;
        const char* const candidate = found - pick;
        if (std::memcmp(candidate, folded.data(), folded.size()) == 0)
            return candidate;
        from = found + 1;
    }
    return nullptr;
}

} // namespace

TCardFields::TCardFields(std::span<const TDataItem* const> items, std::string indexFileName)
    : FItems(items.begin(), items.end()), FIndexFileName(std::move(indexFileName)) {}

TCardFields::~TCardFields() = default;

const TCardFields::TColumn& TCardFields::Column(TTextColumn column) const {
    if (!FColumns[static_cast<int>(column)].Read) {
        switch (column) {
        case TTextColumn::Name:
            ReadNames();
            break;
        case TTextColumn::Type:
        case TTextColumn::Rules:
            ReadOracle();
            break;
        case TTextColumn::Rulings:
            ReadRulings();
            break;
        case TTextColumn::Sets:
        case TTextColumn::Rarities:
            ReadCardIndex();
            break;
        case TTextColumn::Count:
            break;
        }
    }
    return FColumns[static_cast<int>(column)];
}

void TCardFields::Append(TTextColumn column, std::string_view text) const {
    BeginCard(column);
    std::string& target = FColumns[static_cast<int>(column)].Text;
    AppendAnsiSortKey(target, text);
    target += '\0';
}

void TCardFields::Close(TTextColumn column) const {
    TColumn& target = FColumns[static_cast<int>(column)];
    target.Start.push_back(static_cast<std::uint32_t>(target.Text.size()));
    target.Text.shrink_to_fit();
    target.Read = true;
}

void TCardFields::ReadNames() const {
    for (const TDataItem* item : FItems)
        Append(TTextColumn::Name, item->DisplayNameText());
    Close(TTextColumn::Name);
}

void TCardFields::BeginCard(TTextColumn column) const {
    TColumn& target = FColumns[static_cast<int>(column)];
    if (target.Start.empty())
        target.Start.reserve(FItems.size() + 1);
    // Room for the whole column as the first cards foretell it, rather than growing by copies.
    constexpr std::size_t Foretelling = 1024;
    if (target.Start.size() == Foretelling && FItems.size() > 2 * Foretelling)
        target.Text.reserve(target.Text.size() * FItems.size() / Foretelling * 5 / 4);
    target.Start.push_back(static_cast<std::uint32_t>(target.Text.size()));
}

// The first oracle record of a card gives its cost and numbers; the type lines and rules of
// all of them are searched, as its page shows them all (a card of two halves under one name).
void TCardFields::ReadOracle() const {
    if (FColumns[static_cast<int>(TTextColumn::Rules)].Read)
        return;
    FNumbers.reserve(FItems.size());
    std::string joined, stats;
    std::string& types = FColumns[static_cast<int>(TTextColumn::Type)].Text;
    std::string& rules = FColumns[static_cast<int>(TTextColumn::Rules)].Text;
    for (const TDataItem* item : FItems) {
        TNumbers numbers;
        BeginCard(TTextColumn::Type);
        BeginCard(TTextColumn::Rules);
        for (std::int32_t i = 0; i < item->ValueCount(); ++i) {
            if (item->BaseIndexOf(i) != 0)
                continue;
            const TOracleParts parts = SplitOracleFragment(RecordText(*item, i, joined));
            if (!numbers.Oracle) {
                numbers.Oracle = true;
                numbers.ManaValue = ::ManaValue(parts.Cost);
                numbers.Colours = CostColours(parts.Cost);
                stats.clear();
                AppendFoldedText(parts.PowerToughness, stats);
                const auto [power, toughness] = SplitPowerToughness(stats);
                numbers.Power = StatValue(power).value_or(NoNumber);
                numbers.Toughness = StatValue(toughness).value_or(NoNumber);
            } else {
                types += '\n'; // a search never runs from one record into the next
                rules += '\n';
            }
            AppendFoldedText(parts.Type, types);
            AppendFoldedText(parts.Rules, rules, &FReminders);
        }
        FNumbers.push_back(numbers);
        FReminderCards.resize(FReminders.size(), static_cast<std::uint32_t>(FNumbers.size() - 1));
        types += '\0';
        rules += '\0';
    }
    Close(TTextColumn::Type);
    Close(TTextColumn::Rules);
}

// Every ruling record of a card adds its items.
void TCardFields::ReadRulings() const {
    std::string joined, html;
    std::string& rulings = FColumns[static_cast<int>(TTextColumn::Rulings)].Text;
    for (const TDataItem* item : FItems) {
        html.clear();
        std::string_view only; // the one record's text, kept while `joined` is not reused
        int records = 0;
        for (std::int32_t i = 0; i < item->ValueCount(); ++i) {
            if (item->BaseIndexOf(i) != 1)
                continue;
            if (++records == 2)
                html.append(only).append("<p>");
            const std::string_view text = RecordText(*item, i, joined);
            if (records == 1)
                only = text;
            else
                html.append(text).append("<p>");
        }
        BeginCard(TTextColumn::Rulings);
        AppendFoldedText(records == 1 ? only : std::string_view(html), rulings);
        rulings += '\0';
    }
    Close(TTextColumn::Rulings);
}

void TCardFields::ReadCardIndex() const {
    // The file's document goes once its entries are copied out.
    const TCardIndexFile index(FIndexFileName);
    FIndexPresent = index.Present();
    std::string sets, rarities;
    for (const TDataItem* item : FItems) {
        sets = rarities = "\n";
        if (const auto entries = index.Find(item->Id(), item->DisplayNameText())) {
            const std::string converted = IsAscii(*entries) ? std::string() : Utf8ToAnsi(*entries);
            TCardIndexFile::ForEachEntry(converted.empty() ? *entries : std::string_view(converted),
                                         [&](std::string_view set, std::string_view rarity) {
                                             sets.append(set).append("\n");
                                             if (!rarity.empty())
                                                 rarities.append(rarity).append("\n");
                                         });
        }
        Append(TTextColumn::Sets, sets);
        Append(TTextColumn::Rarities, rarities);
    }
    Close(TTextColumn::Sets);
    Close(TTextColumn::Rarities);
}

bool TCardFields::HasCardIndex() const {
    Column(TTextColumn::Sets);
    return FIndexPresent;
}

std::string_view TCardFields::Text(TTextColumn column, int card) const {
    const TColumn& source = Column(column);
    const std::uint32_t start = source.Start[Index(card)];
    return std::string_view(source.Text).substr(start, source.Start[Index(card) + 1] - start - 1);
}

void TCardFields::MarkContaining(TTextColumn column, std::string_view folded,
                                 std::vector<std::uint8_t>& marks, bool outsideReminders) const {
    const TColumn& source = Column(column);
    if (folded.empty()) {
        std::fill(marks.begin(), marks.end(), 1);
        return;
    }
    const char* const begin = source.Text.data();
    const char* const end = begin + source.Text.size();
    const char* at = begin;
    auto card = source.Start.begin();
    while (const void* hit = Search(at, end, folded)) {
        const auto offset = static_cast<std::uint32_t>(static_cast<const char*>(hit) - begin);
        if (outsideReminders) {
            // The first reminder that ends after the hit begins: does it begin before the
            // hit ends?
            const auto reminder = std::upper_bound(
                FReminders.begin(), FReminders.end(), offset,
                [](std::uint32_t position, const TTextSpan& span) { return position < span.End; });
            if (reminder != FReminders.end() && reminder->Begin < offset + folded.size()) {
                at = static_cast<const char*>(hit) + 1;
                continue;
            }
        }
        // The card whose text holds the hit (the hits come in order); the search goes on at
        // the next card.
        card = std::upper_bound(card, source.Start.end(), offset);
        marks[static_cast<std::size_t>(card - source.Start.begin() - 1)] = 1;
        at = begin + *card;
    }
    // Across a joint the text holds the space put there: words alone cannot span one.
    if (outsideReminders && folded.find(' ') != std::string_view::npos)
        MarkAcrossReminders(folded, marks);
}

// The rules without their reminder text join what stood before and after each reminder, with
// one space between: "Reach (...) at once." reads "Reach at once." Text found across such a
// joint counts too.
void TCardFields::MarkAcrossReminders(std::string_view folded,
                                      std::vector<std::uint8_t>& marks) const {
    const TColumn& rules = FColumns[static_cast<int>(TTextColumn::Rules)];
    const std::string_view text(rules.Text);
    const auto length = static_cast<std::uint32_t>(folded.size());
    std::string joint;
    for (std::size_t r = 0; r < FReminders.size(); ++r) {
        const std::uint32_t card = FReminderCards[r];
        if (marks[card])
            continue;
        // Up to the needle's length on either side, within the card and between reminders.
        std::uint32_t before = std::max(
            rules.Start[card], r > 0 && FReminderCards[r - 1] == card ? FReminders[r - 1].End : 0u);
        before = std::max(before, FReminders[r].Begin > length ? FReminders[r].Begin - length : 0);
        std::uint32_t after = rules.Start[card + 1] - 1;
        if (r + 1 < FReminders.size() && FReminderCards[r + 1] == card)
            after = FReminders[r + 1].Begin;
        after = std::min(after, FReminders[r].End + length);
        std::string_view left = text.substr(before, FReminders[r].Begin - before);
        std::string_view right = text.substr(FReminders[r].End, after - FReminders[r].End);
        while (!left.empty() && left.back() == ' ')
            left.remove_suffix(1);
        while (!right.empty() && right.front() == ' ')
            right.remove_prefix(1);
        joint.assign(left);
        if (!left.empty() && !right.empty() && left.back() != '\n' && right.front() != '\n')
            joint += ' ';
        joint.append(right);
        if (joint.find(folded) != std::string::npos)
            marks[card] = 1;
    }
}

std::size_t TCardFields::Bytes() const {
    std::size_t bytes = FItems.capacity() * sizeof(FItems[0]) +
                        FNumbers.capacity() * sizeof(TNumbers) +
                        FReminders.capacity() * sizeof(TTextSpan) +
                        FReminderCards.capacity() * sizeof(std::uint32_t) + sizeof(*this);
    for (const TColumn& column : FColumns)
        bytes += column.Text.capacity() + column.Start.capacity() * sizeof(std::uint32_t);
    return bytes;
}

std::size_t TCardFields::TextBytes(TTextColumn column) const {
    return FColumns[static_cast<int>(column)].Text.size();
}
