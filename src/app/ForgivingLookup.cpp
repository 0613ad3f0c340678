#include "app/ForgivingLookup.h"

#include "app/CardList.h"
#include "app/LookupText.h"
#include "app/NameIndex.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

using TForm = TNameIndex::TForm;

// A selection longer than this is a page, not a name: only its start is read.
constexpr std::size_t MaxText = 1000;
// A sentence is read this far for a name inside it.
constexpr std::size_t MaxWords = 64;
// Typing errors are looked for in texts of at most this many words.
constexpr std::size_t MaxTypoWords = 8;

bool HasContentWord(std::string_view key) {
    const auto words = KeyWords(key);
    return std::any_of(words.begin(), words.end(), IsContentWord);
}

// Step 1 to 3's search: the first name that begins with the text, as the search box finds it.
int NameBeginningWith(const TCardList& cards, std::string_view text) {
    if (text.empty() || !HasContentWord(LooseKey(text)))
        return -1;
    const TSearchResult result = cards.Search(text);
    return result.Found ? result.Row : -1;
}

int PunctuationBlind(const TNameIndex& names, const std::string& loose) {
    return names.BestWordPrefix(TForm::Loose, loose, true);
}

int NameInside(const TNameIndex& names, TForm form, const std::string& key) {
    std::vector<std::string_view> words = KeyWords(key);
    words.resize(std::min(words.size(), MaxWords));
    return names.LongestNameIn(form, words);
}

int NameInsideText(const TNameIndex& names, const std::string& loose) {
    return NameInside(names, TForm::Loose, loose);
}

int SingularForms(const TNameIndex& names, const std::string& loose) {
    const std::string stem = StemKey(loose);
    const int row = names.BestWordPrefix(TForm::Stem, stem, true);
    return row >= 0 ? row : NameInside(names, TForm::Stem, stem);
}

int PartOfName(const TNameIndex& names, const std::string& loose) {
    const int row = names.BestWordPrefix(TForm::Loose, loose, false);
    return row >= 0 ? row : names.BestWordPrefix(TForm::Stem, StemKey(loose), false);
}

// One error in a short name, two in a longer one, three in a long one; none below 5 letters,
// where one error makes another word.
int AllowedEdits(std::size_t length) {
    return length < 5 ? 0 : length <= 8 ? 1 : length <= 15 ? 2 : 3;
}

int TypingErrors(const TNameIndex& names, const std::string& loose) {
    if (KeyWords(loose).size() > MaxTypoWords)
        return -1;
    return names.Nearest(loose, AllowedEdits(loose.size()));
}

} // namespace

int FindForgiving(const TCardList& cards, const TNameIndex& names, std::string_view text) {
    const std::string cleaned = CleanSelection(text.substr(0, MaxText));
    if (const int row = NameBeginningWith(cards, cleaned); row >= 0)
        return row;
    const std::string line = StripDecklistLine(cleaned);
    if (const int row = line != cleaned ? NameBeginningWith(cards, line) : -1; row >= 0)
        return row;
    const std::string leftHalf = SplitCardLeftHalf(line);
    if (const int row = NameBeginningWith(cards, leftHalf); row >= 0)
        return row;

    // The later steps compare loose keys of the line, and of the split card's left half.
    std::vector<std::string> keys;
    for (const std::string& candidate : {line, leftHalf}) {
        std::string loose = LooseKey(candidate);
        if (HasContentWord(loose))
            keys.push_back(std::move(loose));
    }
    using TStep = int (*)(const TNameIndex&, const std::string&);
    for (const TStep step :
         {PunctuationBlind, NameInsideText, SingularForms, PartOfName, TypingErrors}) {
        for (const std::string& key : keys) {
            if (const int row = step(names, key); row >= 0)
                return row;
        }
    }
    return -1;
}
