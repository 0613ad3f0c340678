#include "find/WordCodes.h"

#include "common/Win1252.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>

namespace {

// The bytes folding never writes, nor the column's separators: free to stand for words.
std::vector<char> FreeBytes() {
    std::array<bool, 256> written{};
    written[0] = written['\n'] = written[' '] = true;
    for (int c = 1; c < 256; ++c)
        for (const char folded : AnsiSortKey(std::string(1, static_cast<char>(c))))
            written[static_cast<unsigned char>(folded)] = true;
    std::vector<char> free;
    for (int c = 1; c < 256; ++c)
        if (!written[static_cast<std::size_t>(c)])
            free.push_back(static_cast<char>(c));
    return free;
}

constexpr std::size_t TableSize = 1024; // a power of two, well above the number of codes

// Of a word of two bytes or more: its length and three of its bytes are enough to spread the
// few words that have codes.
std::size_t Hash(std::string_view word) {
    const auto byte = [&word](std::size_t i) {
        return static_cast<std::size_t>(static_cast<unsigned char>(word[i]));
    };
    return (word.size() * 251 + byte(0) * 31 + byte(1) * 7 + byte(word.size() - 1)) &
           (TableSize - 1);
}

// Calls `word(begin, end)` for each whole word of `text`.
template <typename F> void ForEachWord(std::string_view text, F word) {
    std::size_t i = 0;
    while (i < text.size()) {
        if (!TWordCodes::IsWordByte(text[i])) {
            ++i;
            continue;
        }
        std::size_t end = i + 1;
        while (end < text.size() && TWordCodes::IsWordByte(text[end]))
            ++end;
        word(i, end);
        i = end;
    }
}

} // namespace

void TWordCodes::Learn(std::string_view sample) {
    std::unordered_map<std::string_view, std::size_t> counts;
    ForEachWord(sample, [&](std::size_t begin, std::size_t end) {
        if (end - begin >= 2)
            ++counts[sample.substr(begin, end - begin)];
    });
    std::vector<std::pair<std::size_t, std::string_view>> saving;
    for (const auto& [word, count] : counts)
        if (count >= 2)
            saving.emplace_back((word.size() - 1) * count, word);
    // The most saving first; equal savings by the word, so the choice does not depend on the
    // map's order.
    std::sort(saving.begin(), saving.end(), [](const auto& a, const auto& b) {
        return a.first != b.first ? a.first > b.first : a.second < b.second;
    });
    const std::vector<char> free = FreeBytes();
    FWords.clear();
    for (std::size_t k = 0; k < saving.size() && FWords.size() < free.size(); ++k) {
        if (saving[k].second.size() >= 32)
            continue;
        FCodes[FWords.size()] = free[FWords.size()];
        FWords.emplace_back(saving[k].second);
    }
    Index();
}

void TWordCodes::Index() {
    FCodeOf.fill(0);
    FLengths.fill(0);
    for (const std::string& word : FWords)
        if (word.size() < 32)
            FLengths[static_cast<unsigned char>(word[0])] |= 1u << word.size();
    FTable.assign(FWords.empty() ? 0 : TableSize, 0);
    for (std::size_t k = 0; k < FWords.size(); ++k) {
        FCodeOf[static_cast<unsigned char>(FCodes[k])] = static_cast<std::uint8_t>(k + 1);
        std::size_t slot = Hash(FWords[k]);
        while (FTable[slot] != 0)
            slot = (slot + 1) & (TableSize - 1);
        FTable[slot] = static_cast<std::uint8_t>(k + 1);
    }
}

char TWordCodes::CodeOf(std::string_view word) const {
    // Most words have no code: told by their first byte and length alone.
    if (word.size() >= 32 || !(FLengths[static_cast<unsigned char>(word[0])] >> word.size() & 1))
        return 0;
    for (std::size_t slot = Hash(word); FTable[slot] != 0; slot = (slot + 1) & (TableSize - 1))
        if (FWords[FTable[slot] - 1u] == word)
            return FCodes[FTable[slot] - 1u];
    return 0;
}

void TWordCodes::Encode(std::string_view folded, std::string& out,
                        const std::vector<std::uint32_t*>& positions) const {
    // Written through a pointer into room made once (the coded text is never longer): this
    // runs over every byte of the long columns.
    const std::size_t base = out.size();
    if (FWords.empty()) {
        out.append(folded);
        for (std::uint32_t* position : positions)
            *position += static_cast<std::uint32_t>(base);
        return;
    }
    out.resize(base + folded.size());
    char* const begin = out.data() + base;
    char* written = begin;
    auto position = positions.begin();
    // Turns the places up to `at` into places in `out`; what follows the last code up to `at`
    // is copied as it is.
    const auto place = [&](std::size_t at) {
        for (; position != positions.end() && **position <= at; ++position)
            **position = static_cast<std::uint32_t>(
                base + static_cast<std::size_t>(written - begin) - (at - **position));
    };
    const char* const in = folded.data();
    const std::size_t size = folded.size();
    for (std::size_t i = 0; i < size;) {
        if (!IsWordByte(in[i])) {
            *written++ = in[i++];
            continue;
        }
        std::size_t end = i + 1;
        while (end < size && IsWordByte(in[end]))
            ++end;
        const char code = end - i >= 2 ? CodeOf(folded.substr(i, end - i)) : 0;
        if (code) {
            place(i);
            // A place inside the word keeps it as it is.
            if (position == positions.end() || **position >= end) {
                *written++ = code;
                i = end;
                continue;
            }
        }
        std::memcpy(written, in + i, end - i);
        written += end - i;
        i = end;
    }
    place(size);
    out.resize(base + static_cast<std::size_t>(written - begin));
}

void TWordCodes::Decode(std::string_view coded, std::string& out) const {
    std::size_t done = 0;
    for (std::size_t i = 0; i < coded.size(); ++i)
        if (IsCode(coded[i])) {
            out.append(coded.substr(done, i - done)).append(Word(coded[i]));
            done = i + 1;
        }
    out.append(coded.substr(done));
}

TWordCodes::TNeedle TWordCodes::Needle(std::string_view folded) const {
    TNeedle needle;
    std::size_t head = 0;
    while (head < folded.size() && IsWordByte(folded[head]))
        ++head;
    if (head == folded.size()) {
        needle.OneWord = true;
        needle.Middle = folded;
        for (std::size_t k = 0; k < FWords.size(); ++k)
            if (FWords[k].find(folded) != std::string::npos)
                needle.WordCodes += FCodes[k];
        return needle;
    }
    std::size_t tail = folded.size();
    while (IsWordByte(folded[tail - 1]))
        --tail;
    needle.Head = folded.substr(0, head);
    needle.Tail = folded.substr(tail);
    // The words inside the middle are whole in the text too, as the needle's own bytes that are
    // not word bytes stand around them.
    Encode(folded.substr(head, tail - head), needle.Middle);
    for (std::size_t k = 0; k < FWords.size(); ++k) {
        const auto code = static_cast<unsigned char>(FCodes[k]);
        needle.HeadCodes[code] = !needle.Head.empty() && FWords[k].ends_with(needle.Head);
        needle.TailCodes[code] = !needle.Tail.empty() && FWords[k].starts_with(needle.Tail);
    }
    return needle;
}

std::size_t TWordCodes::Bytes() const {
    std::size_t bytes = FTable.capacity() + FWords.capacity() * sizeof(FWords[0]);
    for (const std::string& word : FWords)
        bytes += word.capacity() > 15 ? word.capacity() : 0;
    return bytes;
}
