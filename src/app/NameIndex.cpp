#include "app/NameIndex.h"

#include "app/CardList.h"
#include "app/LookupText.h"

#include <algorithm>
#include <array>
#include <bit>

namespace {

// Keys longer than this are left to the other steps: no name is this long, and it bounds the
// work of one comparison.
constexpr std::size_t MaxTypoLength = 255;
// Longer keys are not kept: no name is this long.
constexpr std::size_t MaxKeyLength = 0xFFFF;

// The name before a part in brackets at its end, or the empty text.
std::string_view NameBeforeBrackets(std::string_view name) {
    if (!name.ends_with(')'))
        return {};
    const std::size_t open = name.rfind(" (");
    return open == std::string_view::npos || open == 0 ? std::string_view() : name.substr(0, open);
}

// One bit for each letter A to Z a key uses, one for any digit, one for anything else.
std::uint32_t LettersOf(std::string_view key) {
    std::uint32_t letters = 0;
    for (char c : key) {
        if (c >= 'A' && c <= 'Z')
            letters |= 1u << (c - 'A');
        else if (c >= '0' && c <= '9')
            letters |= 1u << 26;
        else if (c != ' ')
            letters |= 1u << 27;
    }
    return letters;
}

// The edits between `a` and `b` (transpositions of neighbours counting one), or limit + 1
// as soon as it is certain to exceed `limit`. Both at most MaxTypoLength long.
int EditDistance(std::string_view a, std::string_view b, int limit) {
    const int n = static_cast<int>(a.size()), m = static_cast<int>(b.size());
    if (std::abs(n - m) > limit)
        return limit + 1;
    std::array<int, MaxTypoLength + 1> rows[3];
    int* before = rows[0].data(); // row i - 2
    int* previous = rows[1].data();
    int* current = rows[2].data();
    for (int j = 0; j <= m; ++j)
        previous[j] = j;
    for (int i = 1; i <= n; ++i) {
        current[0] = i;
        int rowBest = i;
        for (int j = 1; j <= m; ++j) {
            const int cost = a[i - 1] == b[j - 1] ? 0 : 1;
            int edits = std::min({previous[j] + 1, current[j - 1] + 1, previous[j - 1] + cost});
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                edits = std::min(edits, before[j - 2] + 1);
            current[j] = edits;
            rowBest = std::min(rowBest, edits);
        }
        if (rowBest > limit)
            return limit + 1;
        std::swap(before, previous);
        std::swap(previous, current);
    }
    return std::min(previous[m], limit + 1);
}

// Gives back the room a container has to spare when it is more than a quarter of its size.
template <class T> void ShrinkIfRoomy(T& container) {
    if (container.capacity() - container.size() > container.size() / 4)
        container.shrink_to_fit();
}

} // namespace

TNameIndex::TNameIndex(const TCardList& cards) : FCards(cards) {
    Reserve();
    for (int row = 0; row < cards.Count(); ++row) {
        const std::string_view name = cards.Row(row).Text;
        const std::string loose = LooseKey(name);
        AddKeys(row, loose, false);
        const std::string before = LooseKey(NameBeforeBrackets(name));
        if (!before.empty() && before != loose)
            AddKeys(row, before, true);
    }
    const auto byText = [this](const TEntry& a, const TEntry& b) {
        const int order = Text(a).compare(Text(b));
        return order != 0 ? order < 0 : a.Row < b.Row;
    };
    for (TKeys* keys : {&FLoose, &FStem}) {
        std::sort(keys->Names.begin(), keys->Names.end(), byText);
        std::sort(keys->WordsOn.begin(), keys->WordsOn.end(), byText);
    }
    for (std::uint32_t i = 0; i < FLoose.Names.size(); ++i) {
        const std::string_view key = Text(FLoose.Names[i]);
        if (key.size() <= MaxTypoLength)
            FTypos.push_back({i, LettersOf(key)});
    }
    // Built once and kept for the session: much room to spare is given back (which copies).
    ShrinkIfRoomy(FText);
    for (TKeys* keys : {&FLoose, &FStem}) {
        ShrinkIfRoomy(keys->Names);
        ShrinkIfRoomy(keys->WordsOn);
    }
    ShrinkIfRoomy(FTypos);
}

// The keys are about as long as the names and break words where the names have spaces: room
// for that much is made at once. Grown as they come, a million names' vectors would be copied
// again and again, each time holding the old and the new copy.
void TNameIndex::Reserve() {
    std::size_t names = 0, bytes = 0, words = 0;
    for (int row = 0; row < FCards.Count(); ++row) {
        const std::string_view name = FCards.Row(row).Text;
        const std::size_t before = NameBeforeBrackets(name).size();
        names += before > 0 ? 2 : 1;
        bytes += name.size() + before;
        words += static_cast<std::size_t>(std::count(name.begin(), name.end(), ' '));
    }
    // Each key ends with a zero byte; some stem keys differ from their loose keys.
    FText.reserve(bytes + names + (bytes + names) / 4);
    for (TKeys* keys : {&FLoose, &FStem}) {
        keys->Names.reserve(names);
        keys->WordsOn.reserve(words + words / 16);
    }
    FTypos.reserve(names);
}

// A name's loose key and its stem key, which shares the loose key's text when it is the same.
void TNameIndex::AddKeys(int row, const std::string& loose, bool alias) {
    const std::string stem = StemKey(loose);
    const std::optional<std::uint32_t> looseAt = Keep(loose);
    if (looseAt)
        Add(FLoose, row, *looseAt, loose, alias);
    const std::optional<std::uint32_t> stemAt = looseAt && stem == loose ? looseAt : Keep(stem);
    if (stemAt)
        Add(FStem, row, *stemAt, stem, alias);
}

std::optional<std::uint32_t> TNameIndex::Keep(const std::string& key) {
    if (key.empty() || key.size() > MaxKeyLength)
        return std::nullopt;
    const auto offset = static_cast<std::uint32_t>(FText.size());
    FText += key;
    FText += '\0';
    return offset;
}

void TNameIndex::Add(TKeys& keys, int row, std::uint32_t offset, const std::string& key,
                     bool alias) {
    keys.Names.push_back({offset, row});
    if (alias)
        return; // its words are among those of the whole name
    for (std::size_t i = 0; i < key.size(); ++i) {
        if (key[i] == ' ')
            keys.WordsOn.push_back({offset + static_cast<std::uint32_t>(i) + 1u, row});
    }
}

std::string_view TNameIndex::Text(const TEntry& entry) const {
    return std::string_view(FText.data() + entry.Offset);
}

void TNameIndex::BestIn(const std::vector<TEntry>& entries, std::string_view key,
                        int& bestRow) const {
    const auto shorter = [this](int a, int b) {
        const std::size_t lengthA = FCards.Row(a).Text.size(), lengthB = FCards.Row(b).Text.size();
        return lengthA != lengthB ? lengthA < lengthB : a < b;
    };
    // The key itself sorts first, then the key followed by a space and more words: a space
    // sorts before every letter and digit, so these entries lie together.
    auto entry = std::lower_bound(
        entries.begin(), entries.end(), key,
        [this](const TEntry& e, std::string_view wanted) { return Text(e) < wanted; });
    for (; entry != entries.end(); ++entry) {
        const std::string_view text = Text(*entry);
        if (!text.starts_with(key) || (text.size() > key.size() && text[key.size()] != ' '))
            break;
        if (bestRow < 0 || shorter(entry->Row, bestRow))
            bestRow = entry->Row;
    }
}

int TNameIndex::BestWordPrefix(TForm form, std::string_view key, bool fromFirstWord) const {
    if (key.empty())
        return -1;
    const TKeys& keys = Keys(form);
    int best = -1;
    BestIn(keys.Names, key, best);
    if (!fromFirstWord)
        BestIn(keys.WordsOn, key, best);
    return best;
}

bool TNameIndex::AnyNameBeginsWith(const TKeys& keys, std::string_view key) const {
    const auto entry = std::lower_bound(
        keys.Names.begin(), keys.Names.end(), key,
        [this](const TEntry& e, std::string_view wanted) { return Text(e) < wanted; });
    return entry != keys.Names.end() && Text(*entry).starts_with(key);
}

int TNameIndex::ExactName(const TKeys& keys, std::string_view key) const {
    const auto entry = std::lower_bound(
        keys.Names.begin(), keys.Names.end(), key,
        [this](const TEntry& e, std::string_view wanted) { return Text(e) < wanted; });
    return entry != keys.Names.end() && Text(*entry) == key ? entry->Row : -1;
}

int TNameIndex::LongestNameIn(TForm form, const std::vector<std::string_view>& words) const {
    const TKeys& keys = Keys(form);
    int best = -1;
    std::size_t bestLength = 0;
    std::string run;
    for (std::size_t first = 0; first < words.size(); ++first) {
        run.assign(words[first]);
        for (std::size_t last = first + 1; last < words.size(); ++last) {
            run += ' ';
            if (!AnyNameBeginsWith(keys, run))
                break;
            run += words[last];
            const int row = ExactName(keys, run);
            if (row >= 0 && run.size() > bestLength) {
                best = row;
                bestLength = run.size();
            }
        }
    }
    return best;
}

int TNameIndex::Nearest(std::string_view key, int maxEdits) const {
    if (key.empty() || key.size() > MaxTypoLength || maxEdits <= 0)
        return -1;
    const std::uint32_t letters = LettersOf(key);
    int bestEdits = maxEdits + 1;
    int bestRow = -1;
    bool tied = false;
    for (const TTypoEntry& typo : FTypos) {
        // Cheap bounds first: each edit changes the length by at most one, and which letters
        // occur by at most two.
        if (std::popcount(letters ^ typo.Letters) > 2 * maxEdits)
            continue;
        const TEntry& name = FLoose.Names[typo.Name];
        const std::string_view text = Text(name);
        if (std::abs(static_cast<int>(text.size()) - static_cast<int>(key.size())) > maxEdits)
            continue;
        const int edits = EditDistance(key, text, std::min(maxEdits, bestEdits));
        if (edits < bestEdits) {
            bestEdits = edits;
            bestRow = name.Row;
            tied = false;
        } else if (edits == bestEdits && edits <= maxEdits && name.Row != bestRow) {
            tied = true;
        }
    }
    return tied ? -1 : bestRow;
}

std::size_t TNameIndex::MemoryBytes() const {
    std::size_t bytes = sizeof(*this) + FText.capacity() + FTypos.capacity() * sizeof(TTypoEntry);
    for (const TKeys* keys : {&FLoose, &FStem})
        bytes += (keys->Names.capacity() + keys->WordsOn.capacity()) * sizeof(TEntry);
    return bytes;
}
