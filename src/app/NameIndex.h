#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class TCardList;

// The card names of a sorted card list in the forms the forgiving lookup compares: loose keys
// (punctuation and case do not matter) and stem keys (nor do plurals and possessives), each
// also from every word on, so that the words inside a name are found by halving as well. A
// name with a part in brackets at its end ("Cinder (Cinder/Ash)", "G.R.R. (Big Furry
// Monster)") is also known by what comes before the brackets. Built once, when the first
// lookup needs it; the list must not change while the index lives.
class TNameIndex {
public:
    enum class TForm { Loose, Stem };

    explicit TNameIndex(const TCardList& cards);
    TNameIndex(const TNameIndex&) = delete;
    TNameIndex& operator=(const TNameIndex&) = delete;

    // The row of the best name whose key continues `key` only by whole words: the name's
    // first words when `fromFirstWord`, else any run of words in it. Best is the shortest
    // name, then the first in list order. -1 when there is none.
    int BestWordPrefix(TForm form, std::string_view key, bool fromFirstWord) const;
    // The row of the longest name of at least two words that `words` hold one after another
    // (the earliest of equal length). -1 when there is none.
    int LongestNameIn(TForm form, const std::vector<std::string_view>& words) const;
    // The row of the name whose loose key is nearest to `key`, at most `maxEdits` edits away
    // (an insertion, deletion, substitution or transposition of neighbours each count one),
    // when no other name is as near. -1 otherwise.
    int Nearest(std::string_view key, int maxEdits) const;

    // What the index holds in memory, for the benchmark.
    std::size_t MemoryBytes() const;

private:
    // A key, or the words of a key from one of them on: the text from that offset of FText to
    // the zero byte that ends the key. Each key is followed in FText by its zero byte and its
    // tail (four bytes: its row, and SameStemMark when the loose key is also the name's stem
    // key), so that an entry needs only the offset: a large list has millions.
    using TEntry = std::uint32_t;
    static constexpr std::uint32_t SameStemMark = 0x80000000u;
    // The loose keys, and the stem keys that differ from their names' loose keys.
    struct TKeys {
        std::vector<TEntry> Names;   // whole keys, and the keys before a bracketed end
        std::vector<TEntry> WordsOn; // the keys from their second, third... word on
    };
    // How much a build keeps, counted before it begins so that nothing is made twice.
    struct TSizes {
        std::size_t Text = 0, LooseNames = 0, StemNames = 0, LooseWords = 0, StemWords = 0;
    };

    // Calls `add(row, looseKey, isAlias)` for every key of every row.
    template <class TAdd> void ForEachKey(TAdd add) const;
    TSizes CountSizes() const;
    void AddKeys(int row, const std::string& loose, bool alias);
    // Appends `key` and its tail to FText; the key's offset, or nothing for an empty or
    // overlong key.
    std::optional<std::uint32_t> Keep(const std::string& key, int row, bool sameStem);
    void Add(TKeys& keys, std::uint32_t offset, const std::string& key, bool alias);
    std::string_view Text(TEntry entry) const;
    std::uint32_t Tail(TEntry entry) const;
    int Row(TEntry entry) const;
    // Whether an entry is a key of the form searched: of the loose keys, only those marked as
    // their own stems count when `onlyOwnStems`.
    bool Counts(TEntry entry, bool onlyOwnStems) const;
    // Calls `visit(entries, onlyOwnStems)` for each sorted list holding `form`'s keys: whole
    // keys, or with `words` the keys from a later word on.
    template <class TVisit> void ForEachList(TForm form, bool words, TVisit visit) const;
    std::vector<TEntry>::const_iterator FirstAtLeast(const std::vector<TEntry>& entries,
                                                     std::string_view key) const;
    // Among the entries of `entries` whose text is `key` or `key` and more words, the best.
    void BestIn(const std::vector<TEntry>& entries, bool onlyOwnStems, std::string_view key,
                int& bestRow) const;
    // Whether a key of `form` may begin with `key`: true when one does.
    bool AnyNameBeginsWith(TForm form, std::string_view key) const;
    int ExactName(TForm form, std::string_view key) const;

    const TCardList& FCards;
    std::string FText; // every key, each ended by a zero byte and followed by its row
    TKeys FLoose;
    TKeys FStem; // only the stem keys that differ from their loose keys
    // For each of FLoose.Names, the letters its key uses, to pass over most names cheaply.
    std::vector<std::uint32_t> FLetters;
};
