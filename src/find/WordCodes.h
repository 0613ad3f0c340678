#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The commonest words of a folded text column, each kept as one byte that folding never
// writes (a lower-case letter, an accented one). A word is a whole run of word bytes (A to Z,
// 0 to 9): "CREATURES" is not "CREATURE" plus "S". Since codes stand only for whole words, a
// needle can be coded the same way and searched for in the coded text, with only its first
// and last word, which may be parts of longer words there, looked at on their own.
class TWordCodes {
public:
    static bool IsWordByte(char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

    // Picks the words that save the most bytes in `sample` (folded text), as many as there
    // are codes. Without it, nothing is coded.
    void Learn(std::string_view sample);
    bool Empty() const { return FWords.empty(); }
    bool IsCode(char c) const { return FCodeOf[static_cast<unsigned char>(c)] != 0; }
    // The word a code stands for.
    std::string_view Word(char code) const {
        return FWords[FCodeOf[static_cast<unsigned char>(code)] - 1];
    }

    // Appends `folded` to `out` with each word that has a code replaced by it. `positions`:
    // places in `folded`, ascending, each turned into the same place in `out`; a word with a
    // place inside it is kept as it is.
    void Encode(std::string_view folded, std::string& out,
                const std::vector<std::uint32_t*>& positions = {}) const;
    // Appends the folded text of coded text.
    void Decode(std::string_view coded, std::string& out) const;

    // A folded needle as it stands in coded text. A needle of one word (word bytes only) is
    // found as itself or as a code whose word holds it. Any other is `Head` (the word bytes it
    // begins with, maybe none), `Middle` (coded: from its first byte that is not a word byte
    // to its last) and `Tail` (the word bytes it ends with); `Head` stands before `Middle` as
    // itself or as a code whose word ends with it, `Tail` after it as itself or as a code
    // whose word begins with it.
    struct TNeedle {
        bool OneWord = false;
        std::string Head, Middle, Tail; // one word: Middle is the needle
        std::string WordCodes;          // one word: the codes holding it
        std::array<bool, 256> HeadCodes{}, TailCodes{};
    };
    TNeedle Needle(std::string_view folded) const;

    // The memory it takes beyond its own object.
    std::size_t Bytes() const;

private:
    // The code of a whole word, or 0.
    char CodeOf(std::string_view word) const;
    void Index();

    std::vector<std::string> FWords;           // code k + 1 in FCodeOf: FWords[k]
    std::array<std::uint8_t, 256> FCodeOf{};   // byte -> its word's number + 1, or 0
    std::vector<std::uint8_t> FTable;          // hash of a word -> its number + 1, or 0
    std::array<char, 256> FCodes{};            // word number -> its code byte
    std::array<std::uint32_t, 256> FLengths{}; // first byte -> the lengths of its words (bits)
};
