#include "find/CardFields.h"

#include "common/Win1252.h"
#include "data/Data.h"
#include "find/CardIndexFile.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <exception>
#include <system_error>
#include <thread>

namespace {

using TMarks = TCardFields::TMarks;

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

// The needle's byte that is rarest in a column's text, by the counts of its bytes.
std::size_t RarestByte(std::string_view folded, const TByteCounts& counts) {
    std::size_t pick = 0;
    for (std::size_t i = 1; i < folded.size(); ++i)
        if (counts[static_cast<unsigned char>(folded[i])] <
            counts[static_cast<unsigned char>(folded[pick])])
            pick = i;
    return pick;
}

// The first place of `folded` from `at` on, or null. The search runs over the text for the
// needle's byte at `pick`, its rarest (memchr, many bytes at a time), and compares the rest
// there. (glibc's memmem restarts its set-up at every hit, slower where a short needle is in
// most cards.)
const char* Search(const char* at, const char* end, std::string_view folded, std::size_t pick) {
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

// The cards come in the list's order, their records lie all over the files' text: the first
// bytes of the next card's records are asked for a card early, while this one is folded.
void PrefetchRecords(const std::vector<const TDataItem*>& items, std::size_t card) {
    if (card >= items.size())
        return;
    const TDataItem& item = *items[card];
    for (std::int32_t i = 0; i < item.ValueCount(); ++i)
        if (const std::string_view element = item.RecordElement(i); !element.empty())
            __builtin_prefetch(element.data());
}

// A place of a needle in a column's text: [Begin, End); the search for the next one goes on
// at Resume.
struct THit {
    const char* Begin = nullptr;
    const char* End = nullptr;
    const char* Resume = nullptr;
};

THit PlainHit(const char* at, const char* end, std::string_view folded, std::size_t pick) {
    const char* const found = Search(at, end, folded, pick);
    return found ? THit{found, found + folded.size(), found + 1} : THit{};
}

THit ByteHit(const char* at, const char* end, char code) {
    const auto* found =
        static_cast<const char*>(memchr(at, code, static_cast<std::size_t>(end - at)));
    return found ? THit{found, found + 1, found + 1} : THit{};
}

THit AnyByteHit(const char* at, const char* end, const std::array<bool, 256>& codes) {
    for (; at < end; ++at)
        if (codes[static_cast<unsigned char>(*at)])
            return {at, at + 1, at + 1};
    return {};
}

// A needle of several words in coded text (TWordCodes::TNeedle); `text` is where the
// column's text begins.
THit CodedHit(const char* text, const char* at, const char* end, const TWordCodes::TNeedle& needle,
              std::size_t pick) {
    const std::size_t head = needle.Head.size(), tail = needle.Tail.size();
    for (const char* middle; (middle = Search(at, end, needle.Middle, pick)); at = middle + 1) {
        const char* begin = middle;
        if (head != 0) {
            if (middle - text >= static_cast<std::ptrdiff_t>(head) &&
                std::memcmp(middle - head, needle.Head.data(), head) == 0)
                begin = middle - head;
            else if (middle > text && needle.HeadCodes[static_cast<unsigned char>(middle[-1])])
                begin = middle - 1;
            else
                continue;
        }
        const char* finish = middle + needle.Middle.size();
        if (tail != 0) {
            if (end - finish >= static_cast<std::ptrdiff_t>(tail) &&
                std::memcmp(finish, needle.Tail.data(), tail) == 0)
                finish += tail;
            else if (finish < end && needle.TailCodes[static_cast<unsigned char>(*finish)])
                finish += 1;
            else
                continue;
        }
        return {begin, finish, middle + 1};
    }
    return {};
}

// A needle of several words split by the ways its first word (or its last, whichever has
// fewer) can stand in coded text: as itself or as each code whose word ends (begins) with it.
// Each is searched for with that word fixed in its middle, only the other end checked at each
// place: a short middle alone (" A " in "DRAW A CARD") is in most cards.
std::vector<TWordCodes::TNeedle> Ways(const TWordCodes::TNeedle& needle) {
    const auto count = [](const std::array<bool, 256>& codes) {
        return static_cast<std::size_t>(std::count(codes.begin(), codes.end(), true));
    };
    const bool byHead = !needle.Head.empty() &&
                        (needle.Tail.empty() || count(needle.HeadCodes) <= count(needle.TailCodes));
    const std::string& word = byHead ? needle.Head : needle.Tail;
    const std::array<bool, 256>& codes = byHead ? needle.HeadCodes : needle.TailCodes;
    std::vector<std::string> spellings{word};
    for (int c = 0; c < 256; ++c)
        if (codes[static_cast<std::size_t>(c)])
            spellings.emplace_back(1, static_cast<char>(c));
    std::vector<TWordCodes::TNeedle> ways;
    for (const std::string& spelling : spellings) {
        TWordCodes::TNeedle way = needle;
        if (byHead) {
            way.Middle = spelling + needle.Middle;
            way.Head.clear();
        } else {
            way.Middle = needle.Middle + spelling;
            way.Tail.clear();
        }
        ways.push_back(std::move(way));
    }
    return ways;
}

// Marks each card where `next` finds a place of a needle (outside the reminders when they are
// given): over the whole text, or card by card over the cards of `within` alone.
template <typename F>
void MarkHits(std::string_view column, const std::vector<std::uint32_t>& start,
              const std::vector<TTextSpan>* reminders, const TMarks* within, TMarks& marks,
              F next) {
    const char* const text = column.data();
    const auto inReminder = [&](const THit& hit) {
        if (!reminders)
            return false;
        // The first reminder that ends after the hit begins: does it begin before the hit ends?
        const auto offset = static_cast<std::uint32_t>(hit.Begin - text);
        const auto reminder = std::upper_bound(
            reminders->begin(), reminders->end(), offset,
            [](std::uint32_t position, const TTextSpan& span) { return position < span.End; });
        return reminder != reminders->end() &&
               reminder->Begin < static_cast<std::uint32_t>(hit.End - text);
    };
    if (within) {
        for (std::size_t card = 0; card < marks.size(); ++card) {
            if (!(*within)[card] || marks[card])
                continue;
            const char* const end = text + start[card + 1] - 1;
            for (THit hit = next(text + start[card], end); hit.Begin; hit = next(hit.Resume, end))
                if (!inReminder(hit)) {
                    marks[card] = 1;
                    break;
                }
        }
        return;
    }
    const char* const end = text + column.size();
    auto card = start.begin();
    for (THit hit = next(text, end); hit.Begin;) {
        if (inReminder(hit)) {
            hit = next(hit.Resume, end);
            continue;
        }
        // The card whose text holds the hit (the hits come in order); the search goes on at
        // the next card.
        card = std::upper_bound(card, start.end(), static_cast<std::uint32_t>(hit.Begin - text));
        marks[static_cast<std::size_t>(card - start.begin() - 1)] = 1;
        hit = next(text + *card, end);
    }
}

} // namespace

TCardFields::TCardFields(std::span<const TDataItem* const> items, std::string indexFileName,
                         bool codeWords)
    : FItems(items.begin(), items.end()), FIndexFileName(std::move(indexFileName)),
      FCodeWords(codeWords) {}

TCardFields::~TCardFields() = default;

const TCardFields::TColumn& TCardFields::Column(TTextColumn column) const {
    if (!FColumns[static_cast<int>(column)].Read) {
        switch (column) {
        case TTextColumn::Name:
            ReadNames();
            break;
        case TTextColumn::Type:
            ReadOracle();
            break;
        case TTextColumn::Rules:
            ReadRules();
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

void TCardFields::Read(const std::vector<TTextColumn>& columns) const {
    std::vector<TTextColumn> unread;
    for (TTextColumn column : columns) {
        if (column == TTextColumn::Rarities)
            column = TTextColumn::Sets; // one reading makes both
        if (!FColumns[static_cast<int>(column)].Read &&
            std::find(unread.begin(), unread.end(), column) == unread.end())
            unread.push_back(column);
    }
    std::vector<std::exception_ptr> errors(unread.size());
    const auto read = [&](std::size_t i) {
        try {
            Column(unread[i]);
        } catch (...) {
            errors[i] = std::current_exception();
        }
    };
    std::vector<std::thread> threads;
    std::size_t started = 1;
    try {
        for (; started < unread.size(); ++started)
            threads.emplace_back(read, started);
    } catch (const std::system_error&) {
        // No thread to be had: the rest are read here, one after another.
    }
    if (!unread.empty())
        read(0);
    for (std::size_t i = started; i < unread.size(); ++i)
        read(i);
    for (std::thread& thread : threads)
        thread.join();
    for (const std::exception_ptr& error : errors)
        if (error)
            std::rethrow_exception(error);
}

void TCardFields::Append(TTextColumn column, std::string_view text) const {
    BeginCard(column);
    std::string& target = FColumns[static_cast<int>(column)].Text;
    AppendAnsiSortKey(target, text);
    target += '\0';
}

void TCardFields::Close(TTextColumn column) const {
    TColumn& target = FColumns[static_cast<int>(column)];
    if (!target.Waiting.empty() || !target.WaitingEnds.empty())
        AddWaiting(column);
    target.Start.push_back(static_cast<std::uint32_t>(target.Text.size()));
    // The room reserved ahead is given back by fields that are kept (the panel's, coded), not
    // by those of a single query (-find), where the copy would cost more than it saves.
    if (FCodeWords)
        target.Text.shrink_to_fit();
    // How often each byte stands in the column, from its beginning, for the searches to look
    // for a needle's rarest byte.
    constexpr std::size_t CountedBytes = 256 * 1024;
    for (const char c : std::string_view(target.Text).substr(0, CountedBytes))
        ++target.Counts[static_cast<unsigned char>(c)];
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
// The rules, most of the records' text, are read apart, when a query first needs them.
void TCardFields::ReadOracle() const {
    if (FColumns[static_cast<int>(TTextColumn::Type)].Read)
        return;
    FNumbers.reserve(FItems.size());
    std::string joined, stats, types;
    for (std::size_t card = 0; card < FItems.size(); ++card) {
        const TDataItem* item = FItems[card];
        PrefetchRecords(FItems, card + 1);
        TNumbers numbers;
        types.clear();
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
            }
            AppendFoldedText(parts.Type, types);
        }
        FNumbers.push_back(numbers);
        AddCoded(TTextColumn::Type, types, {});
    }
    Close(TTextColumn::Type);
}

void TCardFields::ReadRules() const {
    std::string joined, rules;
    std::vector<TTextSpan> reminders;
    for (std::size_t card = 0; card < FItems.size(); ++card) {
        const TDataItem* item = FItems[card];
        PrefetchRecords(FItems, card + 1);
        rules.clear();
        reminders.clear();
        bool first = true;
        for (std::int32_t i = 0; i < item->ValueCount(); ++i) {
            if (item->BaseIndexOf(i) != 0)
                continue;
            if (!first)
                rules += '\n';
            first = false;
            AppendFoldedText(SplitOracleFragment(RecordText(*item, i, joined)).Rules, rules,
                             &reminders);
        }
        AddCoded(TTextColumn::Rules, rules, reminders);
    }
    Close(TTextColumn::Rules);
    FReminders.shrink_to_fit();
    FReminderCards.shrink_to_fit();
}

// A card's folded text, coded once the column's codes are learnt: until then the first cards
// wait, and teach them.
void TCardFields::AddCoded(TTextColumn column, std::string_view folded,
                           const std::vector<TTextSpan>& reminders) const {
    TColumn& target = FColumns[static_cast<int>(column)];
    if (target.Learnt || !FCodeWords) {
        AddEncoded(column, folded, reminders);
        return;
    }
    const auto start = static_cast<std::uint32_t>(target.Waiting.size());
    target.Waiting.append(folded);
    target.WaitingEnds.push_back(static_cast<std::uint32_t>(target.Waiting.size()));
    for (const TTextSpan& span : reminders)
        target.WaitingReminders.push_back({span.Begin + start, span.End + start});
    target.WaitingReminderEnds.push_back(
        static_cast<std::uint32_t>(target.WaitingReminders.size()));
    // Enough text to know a column's commonest words.
    constexpr std::size_t SampleBytes = 256 * 1024;
    if (target.Waiting.size() >= SampleBytes)
        AddWaiting(column);
}

void TCardFields::AddWaiting(TTextColumn column) const {
    TColumn& target = FColumns[static_cast<int>(column)];
    if (FCodeWords)
        target.Codes.Learn(target.Waiting);
    target.Learnt = true;
    std::vector<TTextSpan> reminders;
    std::uint32_t begin = 0;
    std::size_t span = 0;
    for (std::size_t card = 0; card < target.WaitingEnds.size(); ++card) {
        const std::uint32_t end = target.WaitingEnds[card];
        reminders.clear();
        for (; span < target.WaitingReminderEnds[card]; ++span)
            reminders.push_back({target.WaitingReminders[span].Begin - begin,
                                 target.WaitingReminders[span].End - begin});
        AddEncoded(column, std::string_view(target.Waiting).substr(begin, end - begin), reminders);
        begin = end;
    }
    target.Waiting = std::string();
    target.WaitingEnds = {};
    target.WaitingReminders = {};
    target.WaitingReminderEnds = {};
}

void TCardFields::AddEncoded(TTextColumn column, std::string_view folded,
                             std::vector<TTextSpan> reminders) const {
    TColumn& target = FColumns[static_cast<int>(column)];
    BeginCard(column);
    std::vector<std::uint32_t*> positions;
    for (TTextSpan& span : reminders) {
        positions.push_back(&span.Begin);
        positions.push_back(&span.End);
    }
    target.Codes.Encode(folded, target.Text, positions);
    target.Text += '\0';
    if (reminders.empty())
        return; // the other columns are read beside the rules: they leave these alone
    const auto card = static_cast<std::uint32_t>(target.Start.size() - 1);
    // The places are the column's own now.
    FReminders.insert(FReminders.end(), reminders.begin(), reminders.end());
    FReminderCards.resize(FReminders.size(), card);
}

// Every ruling record of a card adds its items.
void TCardFields::ReadRulings() const {
    std::string joined, html, rulings;
    for (std::size_t card = 0; card < FItems.size(); ++card) {
        const TDataItem* item = FItems[card];
        PrefetchRecords(FItems, card + 1);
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
        rulings.clear();
        AppendFoldedText(records == 1 ? only : std::string_view(html), rulings);
        AddCoded(TTextColumn::Rulings, rulings, {});
    }
    Close(TTextColumn::Rulings);
}

namespace {

// A rarity as written, and its letter alone where a print count follows it ("C1" and "C"):
// "r:c" finds the card, and so does "r:c1".
void AppendRarity(std::string& rarities, std::string_view rarity) {
    if (rarity.empty())
        return;
    rarities.append(rarity).append("\n");
    const std::string_view letter = TCardIndexFile::RarityLetter(rarity);
    if (!letter.empty() && letter != rarity)
        rarities.append(letter).append("\n");
}

} // namespace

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
                                             AppendRarity(rarities, rarity);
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

std::string_view TCardFields::Name(int card) const {
    const TColumn& source = Column(TTextColumn::Name);
    const std::uint32_t start = source.Start[Index(card)];
    return std::string_view(source.Text).substr(start, source.Start[Index(card) + 1] - start - 1);
}

std::string TCardFields::Text(TTextColumn column, int card) const {
    const TColumn& source = Column(column);
    const std::uint32_t start = source.Start[Index(card)];
    std::string text;
    source.Codes.Decode(
        std::string_view(source.Text).substr(start, source.Start[Index(card) + 1] - start - 1),
        text);
    return text;
}

void TCardFields::MarkContaining(TTextColumn column, std::string_view folded, TMarks& marks,
                                 bool outsideReminders, const TMarks* within) const {
    const TColumn& source = Column(column);
    if (folded.empty()) {
        std::fill(marks.begin(), marks.end(), 1);
        return;
    }
    const std::vector<TTextSpan>* reminders = outsideReminders ? &FReminders : nullptr;
    const auto mark = [&](auto next) {
        MarkHits(source.Text, source.Start, reminders, within, marks, next);
    };
    const auto plain = [&](std::string_view needle) {
        const std::size_t pick = RarestByte(needle, source.Counts);
        mark([&](const char* at, const char* end) { return PlainHit(at, end, needle, pick); });
    };
    if (source.Codes.Empty()) {
        plain(folded);
    } else if (const TWordCodes::TNeedle needle = source.Codes.Needle(folded); needle.OneWord) {
        // As itself, or as any code whose word holds it.
        plain(needle.Middle);
        if (needle.WordCodes.size() <= 4) {
            for (const char code : needle.WordCodes)
                mark([code](const char* at, const char* end) { return ByteHit(at, end, code); });
        } else {
            std::array<bool, 256> codes{};
            for (const char code : needle.WordCodes)
                codes[static_cast<unsigned char>(code)] = true;
            mark([&codes](const char* at, const char* end) { return AnyByteHit(at, end, codes); });
        }
    } else {
        const char* const text = source.Text.data();
        for (const TWordCodes::TNeedle& way : Ways(needle)) {
            const std::size_t pick = RarestByte(way.Middle, source.Counts);
            mark([&](const char* at, const char* end) {
                return CodedHit(text, at, end, way, pick);
            });
        }
    }
    // Across a joint the text holds the space put there: words alone cannot span one.
    if (outsideReminders && folded.find(' ') != std::string_view::npos)
        MarkAcrossReminders(folded, marks, within);
}

// The rules without their reminder text join what stood before and after each reminder, with
// one space between: "Reach (...) at once." reads "Reach at once." Text found across such a
// joint counts too.
void TCardFields::MarkAcrossReminders(std::string_view folded, TMarks& marks,
                                      const TMarks* within) const {
    const TColumn& rules = FColumns[static_cast<int>(TTextColumn::Rules)];
    const std::string_view text(rules.Text);
    const auto length = static_cast<std::uint32_t>(folded.size());
    std::string joint, left, right;
    for (std::size_t r = 0; r < FReminders.size(); ++r) {
        const std::uint32_t card = FReminderCards[r];
        if (marks[card] || (within && !(*within)[card]))
            continue;
        // Up to the needle's length on either side, within the card and between reminders. A
        // byte of the coded text is one character or more.
        std::uint32_t before = std::max(
            rules.Start[card], r > 0 && FReminderCards[r - 1] == card ? FReminders[r - 1].End : 0u);
        before = std::max(before, FReminders[r].Begin > length ? FReminders[r].Begin - length : 0);
        std::uint32_t after = rules.Start[card + 1] - 1;
        if (r + 1 < FReminders.size() && FReminderCards[r + 1] == card)
            after = FReminders[r + 1].Begin;
        after = std::min(after, FReminders[r].End + length);
        left.clear();
        rules.Codes.Decode(text.substr(before, FReminders[r].Begin - before), left);
        right.clear();
        rules.Codes.Decode(text.substr(FReminders[r].End, after - FReminders[r].End), right);
        std::string_view leftText(left), rightText(right);
        if (leftText.size() > length)
            leftText.remove_prefix(leftText.size() - length);
        if (rightText.size() > length)
            rightText.remove_suffix(rightText.size() - length);
        while (!leftText.empty() && leftText.back() == ' ')
            leftText.remove_suffix(1);
        while (!rightText.empty() && rightText.front() == ' ')
            rightText.remove_prefix(1);
        joint.assign(leftText);
        if (!leftText.empty() && !rightText.empty() && leftText.back() != '\n' &&
            rightText.front() != '\n')
            joint += ' ';
        joint.append(rightText);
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
        bytes += column.Text.capacity() + column.Start.capacity() * sizeof(std::uint32_t) +
                 column.Codes.Bytes();
    return bytes;
}

std::size_t TCardFields::TextBytes(TTextColumn column) const {
    return FColumns[static_cast<int>(column)].Text.size();
}
