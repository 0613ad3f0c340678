#include "app/NameIndex.h"

#include "app/CardList.h"
#include "app/LookupText.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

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

} // namespace

TNameIndex::TNameIndex(const TCardList& cards) : FCards(cards) {
    // Room for exactly what is kept is made at once: grown as they come, a million names'
    // vectors would be copied again and again, each time holding the old and the new copy.
    const TSizes sizes = CountSizes();
    FText.reserve(sizes.Text);
    FLoose.Names.reserve(sizes.LooseNames);
    FStem.Names.reserve(sizes.StemNames);
    FLoose.WordsOn.reserve(sizes.LooseWords);
    FStem.WordsOn.reserve(sizes.StemWords);
    ForEachKey(
        [this](int row, const std::string& loose, bool alias) { AddKeys(row, loose, alias); });
    const auto byText = [this](TEntry a, TEntry b) {
        const int order = Text(a).compare(Text(b));
        return order != 0 ? order < 0 : Row(a) < Row(b);
    };
    for (TKeys* keys : {&FLoose, &FStem}) {
        std::sort(keys->Names.begin(), keys->Names.end(), byText);
        std::sort(keys->WordsOn.begin(), keys->WordsOn.end(), byText);
    }
    FLetters.reserve(FLoose.Names.size());
    for (const TEntry name : FLoose.Names)
        FLetters.push_back(LettersOf(Text(name)));
}

template <class TAdd> void TNameIndex::ForEachKey(TAdd add) const {
    for (int row = 0; row < FCards.Count(); ++row) {
        const std::string_view name = FCards.Row(row).Text;
        const std::string loose = LooseKey(name);
        add(row, loose, false);
        const std::string before = LooseKey(NameBeforeBrackets(name));
        if (!before.empty() && before != loose)
            add(row, before, true);
    }
}

// The keys are made twice, once to count: cheaper than the copies growing would make.
TNameIndex::TSizes TNameIndex::CountSizes() const {
    TSizes sizes;
    const auto kept = [](const std::string& key) {
        return !key.empty() && key.size() <= MaxKeyLength;
    };
    const auto words = [](const std::string& key) {
        return static_cast<std::size_t>(std::count(key.begin(), key.end(), ' '));
    };
    ForEachKey([&](int, const std::string& loose, bool alias) {
        const std::string stem = StemKey(loose);
        const bool looseKept = kept(loose), stemApart = kept(stem) && !(looseKept && stem == loose);
        if (looseKept) {
            sizes.Text += loose.size() + 1 + sizeof(std::uint32_t);
            sizes.LooseNames += 1;
            sizes.LooseWords += alias ? 0 : words(loose);
        }
        if (stemApart) {
            sizes.Text += stem.size() + 1 + sizeof(std::uint32_t);
            sizes.StemNames += 1;
            sizes.StemWords += alias ? 0 : words(stem);
        }
    });
    return sizes;
}

// A name's loose key and its stem key. Most names are their own stems: their loose keys are
// marked as such and serve both forms.
void TNameIndex::AddKeys(int row, const std::string& loose, bool alias) {
    const std::string stem = StemKey(loose);
    const bool sameStem = stem == loose;
    if (const std::optional<std::uint32_t> looseAt = Keep(loose, row, sameStem)) {
        Add(FLoose, *looseAt, loose, alias);
        if (sameStem)
            return;
    }
    if (const std::optional<std::uint32_t> stemAt = Keep(stem, row, false))
        Add(FStem, *stemAt, stem, alias);
}

std::optional<std::uint32_t> TNameIndex::Keep(const std::string& key, int row, bool sameStem) {
    if (key.empty() || key.size() > MaxKeyLength)
        return std::nullopt;
    const auto offset = static_cast<std::uint32_t>(FText.size());
    FText += key;
    FText += '\0';
    const std::uint32_t tail = static_cast<std::uint32_t>(row) | (sameStem ? SameStemMark : 0u);
    FText.append(reinterpret_cast<const char*>(&tail), sizeof tail);
    return offset;
}

void TNameIndex::Add(TKeys& keys, std::uint32_t offset, const std::string& key, bool alias) {
    keys.Names.push_back(offset);
    if (alias)
        return; // its words are among those of the whole name
    for (std::size_t i = 0; i < key.size(); ++i) {
        if (key[i] == ' ')
            keys.WordsOn.push_back(offset + static_cast<std::uint32_t>(i) + 1u);
    }
}

std::string_view TNameIndex::Text(TEntry entry) const {
    return std::string_view(FText.data() + entry);
}

std::uint32_t TNameIndex::Tail(TEntry entry) const {
    const char* end = FText.data() + entry + Text(entry).size() + 1;
    std::uint32_t tail;
    std::memcpy(&tail, end, sizeof tail);
    return tail;
}

int TNameIndex::Row(TEntry entry) const {
    return static_cast<int>(Tail(entry) & ~SameStemMark);
}

bool TNameIndex::Counts(TEntry entry, bool onlyOwnStems) const {
    return !onlyOwnStems || (Tail(entry) & SameStemMark) != 0;
}

template <class TVisit> void TNameIndex::ForEachList(TForm form, bool words, TVisit visit) const {
    const auto list = [words](const TKeys& keys) -> const std::vector<TEntry>& {
        return words ? keys.WordsOn : keys.Names;
    };
    visit(list(FLoose), form == TForm::Stem);
    if (form == TForm::Stem)
        visit(list(FStem), false);
}

void TNameIndex::BestIn(const std::vector<TEntry>& entries, bool onlyOwnStems, std::string_view key,
                        int& bestRow) const {
    const auto shorter = [this](int a, int b) {
        const std::size_t lengthA = FCards.Row(a).Text.size(), lengthB = FCards.Row(b).Text.size();
        return lengthA != lengthB ? lengthA < lengthB : a < b;
    };
    // The key itself sorts first, then the key followed by a space and more words: a space
    // sorts before every letter and digit, so these entries lie together.
    for (auto entry = FirstAtLeast(entries, key); entry != entries.end(); ++entry) {
        const std::string_view text = Text(*entry);
        if (!text.starts_with(key) || (text.size() > key.size() && text[key.size()] != ' '))
            break;
        if (Counts(*entry, onlyOwnStems) && (bestRow < 0 || shorter(Row(*entry), bestRow)))
            bestRow = Row(*entry);
    }
}

int TNameIndex::BestWordPrefix(TForm form, std::string_view key, bool fromFirstWord) const {
    if (key.empty())
        return -1;
    int best = -1;
    const auto bestIn = [&](const std::vector<TEntry>& entries, bool onlyOwnStems) {
        BestIn(entries, onlyOwnStems, key, best);
    };
    ForEachList(form, false, bestIn);
    if (!fromFirstWord)
        ForEachList(form, true, bestIn);
    return best;
}

std::vector<TNameIndex::TEntry>::const_iterator
TNameIndex::FirstAtLeast(const std::vector<TEntry>& entries, std::string_view key) const {
    return std::lower_bound(entries.begin(), entries.end(), key,
                            [this](TEntry e, std::string_view wanted) { return Text(e) < wanted; });
}

// Of the stem form, also the loose keys that are not their names' stems: the answer only cuts
// short the runs LongestNameIn tries, and a walk past those keys could be long.
bool TNameIndex::AnyNameBeginsWith(TForm form, std::string_view key) const {
    bool any = false;
    ForEachList(form, false, [&](const std::vector<TEntry>& entries, bool) {
        const auto entry = FirstAtLeast(entries, key);
        any = any || (entry != entries.end() && Text(*entry).starts_with(key));
    });
    return any;
}

int TNameIndex::ExactName(TForm form, std::string_view key) const {
    int row = -1;
    ForEachList(form, false, [&](const std::vector<TEntry>& entries, bool onlyOwnStems) {
        // Equal keys lie in the order of their rows: the first that counts is the least.
        for (auto entry = FirstAtLeast(entries, key); entry != entries.end() && Text(*entry) == key;
             ++entry) {
            if (Counts(*entry, onlyOwnStems)) {
                if (row < 0 || Row(*entry) < row)
                    row = Row(*entry);
                break;
            }
        }
    });
    return row;
}

int TNameIndex::LongestNameIn(TForm form, const std::vector<std::string_view>& words) const {
    int best = -1;
    std::size_t bestLength = 0;
    std::string run;
    for (std::size_t first = 0; first < words.size(); ++first) {
        run.assign(words[first]);
        for (std::size_t last = first + 1; last < words.size(); ++last) {
            run += ' ';
            if (!AnyNameBeginsWith(form, run))
                break;
            run += words[last];
            const int row = ExactName(form, run);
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
    for (std::size_t i = 0; i < FLoose.Names.size(); ++i) {
        // Cheap bounds first: each edit changes the length by at most one, and which letters
        // occur by at most two.
        if (std::popcount(letters ^ FLetters[i]) > 2 * maxEdits)
            continue;
        const std::string_view text = Text(FLoose.Names[i]);
        if (text.size() > MaxTypoLength ||
            std::abs(static_cast<int>(text.size()) - static_cast<int>(key.size())) > maxEdits)
            continue;
        const int edits = EditDistance(key, text, std::min(maxEdits, bestEdits));
        const int row = edits <= maxEdits ? Row(FLoose.Names[i]) : -1;
        if (edits < bestEdits) {
            bestEdits = edits;
            bestRow = row;
            tied = false;
        } else if (edits == bestEdits && edits <= maxEdits && row != bestRow) {
            tied = true;
        }
    }
    return tied ? -1 : bestRow;
}

std::size_t TNameIndex::MemoryBytes() const {
    std::size_t bytes =
        sizeof(*this) + FText.capacity() + FLetters.capacity() * sizeof(std::uint32_t);
    for (const TKeys* keys : {&FLoose, &FStem})
        bytes += (keys->Names.capacity() + keys->WordsOn.capacity()) * sizeof(TEntry);
    return bytes;
}
