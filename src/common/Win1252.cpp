/*
 * Converts between Windows-1252 bytes and Unicode, as UTF-8 strings or QString, compares text
 * without regard to case, and builds sort keys that fold accents. Bytes 0x80 to 0x9F map through
 * HighControls, and every other byte is the code point of the same number; a code point with no
 * byte becomes '?'. Sort keys replace each byte with one or two bytes from a table that Folds()
 * builds once. AppendAnsiSortKey writes a whole key, while TSortKeyReader yields one key byte at a
 * time so the comparisons and AnsiSortKeyPrefix allocate nothing.
 */
#include "common/Win1252.h"

#include <algorithm>
#include <array>

namespace {

// Unicode code points of the bytes 0x80 to 0x9F; the rest of the code page is Latin-1.
constexpr std::array<char16_t, 32> HighControls = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Byte 0x80 gives HighControls[0]; byte 0xE9 gives U+00E9 unchanged.
char32_t ToUnicode(unsigned char byte) {
    if (byte >= 0x80 && byte <= 0x9F)
        return HighControls[byte - 0x80];
    return byte;
}

// Reverses ToUnicode by a linear search of the 32 table entries, so a code point from 0x80 to 0x9F
// gets a byte only where the table lists it, and any code point outside the table above 0xFF
// becomes '?'.
char FromUnicode(char32_t code) {
    if (code < 0x80 || (code >= 0xA0 && code <= 0xFF))
        return static_cast<char>(code);
    for (size_t i = 0; i < HighControls.size(); ++i)
        if (HighControls[i] == code)
            return static_cast<char>(0x80 + i);
    return '?';
}

// What each byte becomes in a sort key, one or two bytes; bytes not listed keep their
// upper-case form.
struct SortFolds {
    // Up to two key bytes per source byte; the second is 0 when Length is 1.
    std::array<std::array<char, 2>, 256> Chars{};
    std::array<unsigned char, 256> Length{};
    SortFolds() {
        for (int c = 0; c < 256; ++c) {
            Chars[c] = {AnsiUpperChar(static_cast<char>(c)), 0};
            Length[c] = 1;
        }
        // Later calls overwrite earlier ones; for a one-letter fold, fold[1] reads the string's
        // terminator, so Length becomes 1.
        auto set = [this](int from, int to, const char* fold) {
            for (int c = from; c <= to; ++c) {
                Chars[c] = {fold[0], fold[1]};
                Length[c] = fold[1] ? 2 : 1;
            }
        };
        set(0xC0, 0xC5, "A"), set(0xE0, 0xE5, "A"), set(0xC6, 0xC6, "AE"), set(0xE6, 0xE6, "AE");
        set(0xC7, 0xC7, "C"), set(0xE7, 0xE7, "C"), set(0xC8, 0xCB, "E"), set(0xE8, 0xEB, "E");
        set(0xCC, 0xCF, "I"), set(0xEC, 0xEF, "I"), set(0xD0, 0xD0, "D"), set(0xF0, 0xF0, "D");
        set(0xD1, 0xD1, "N"), set(0xF1, 0xF1, "N"), set(0xD2, 0xD6, "O"), set(0xF2, 0xF6, "O");
        set(0xD8, 0xD8, "O"), set(0xF8, 0xF8, "O"), set(0xD9, 0xDC, "U"), set(0xF9, 0xFC, "U");
        set(0xDD, 0xDD, "Y"), set(0xFD, 0xFD, "Y"), set(0xFF, 0xFF, "Y"), set(0x9F, 0x9F, "Y");
        set(0xDE, 0xDE, "TH"), set(0xFE, 0xFE, "TH"), set(0xDF, 0xDF, "SS");
        set(0x8A, 0x8A, "S"), set(0x9A, 0x9A, "S"), set(0x8C, 0x8C, "OE"), set(0x9C, 0x9C, "OE");
        set(0x8E, 0x8E, "Z"), set(0x9E, 0x9E, "Z");
        set(0x91, 0x92, "'"), set(0x93, 0x94, "\""), set(0x96, 0x97, "-");
    }
};

// A function-local static is built once, on first use, and its initialisation is thread-safe.
const SortFolds& Folds() {
    static const SortFolds folds;
    return folds;
}

// Decodes one UTF-8 sequence at `pos`; a malformed sequence yields U+FFFD and one byte.
char32_t NextUtf8(std::string_view text, size_t& pos) {
    // Needs pos < text.size(), and advances pos past the lead byte at once.
    const auto lead = static_cast<unsigned char>(text[pos++]);
    if (lead < 0x80)
        return lead;
    // A lone continuation byte (0x80 to 0xBF) gets -1 and becomes U+FFFD.
    int extra = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : -1;
    // A sequence cut off by the end consumes only its lead byte.
    if (extra < 0 || pos + extra > text.size())
        return 0xFFFD;
    // The mask keeps the lead's payload bits. For "C3 A9", 0xC3 & 0x1F is 0x03 and (0x03 << 6) |
    // 0x29 is 0xE9.
    char32_t code = lead & (0x3F >> extra);
    for (int i = 0; i < extra; ++i) {
        const auto next = static_cast<unsigned char>(text[pos + i]);
        // pos has not yet moved past the continuation bytes, so again only the lead byte is
        // consumed.
        if ((next & 0xC0) != 0x80)
            return 0xFFFD;
        code = (code << 6) | (next & 0x3F);
    }
    pos += extra;
    return code;
}

} // namespace

// Picks 1 to 4 bytes by range. For 0x20AC, the bytes are 0xE2, 0x80 | 0x02 = 0x82 and 0x80 | 0x2C
// = 0xAC.
void AppendUtf8(std::string& out, char32_t code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

std::string AnsiToUtf8(std::string_view ansi) {
    std::string out;
    // Bytes of 0x80 and above grow to two or three UTF-8 bytes, so a little extra room is
    // reserved.
    out.reserve(ansi.size() + ansi.size() / 8);
    for (char c : ansi) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80)
            out += c;
        else
            AppendUtf8(out, ToUnicode(byte));
    }
    return out;
}

std::string Utf8ToAnsi(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    for (size_t pos = 0; pos < utf8.size();) {
        const auto byte = static_cast<unsigned char>(utf8[pos]);
        if (byte < 0x80) {
            out += utf8[pos++];
            continue;
        }
        // Malformed UTF-8 decodes to U+FFFD, which FromUnicode writes as '?'.
        out += FromUnicode(NextUtf8(utf8, pos));
    }
    return out;
}

QString AnsiToQString(std::string_view ansi) {
    // One QChar per byte, since every ToUnicode value fits in 16 bits.
    QString out(static_cast<qsizetype>(ansi.size()), Qt::Uninitialized);
    QChar* data = out.data();
    for (size_t i = 0; i < ansi.size(); ++i)
        data[i] = QChar(static_cast<char16_t>(ToUnicode(static_cast<unsigned char>(ansi[i]))));
    return out;
}

std::optional<char> AnsiChar(char32_t code) {
    const char byte = FromUnicode(code);
    // A '?' that stands for a real question mark is kept; the fallback '?' for an unmappable code
    // point becomes nullopt.
    return byte != '?' || code == U'?' ? std::optional<char>(byte) : std::nullopt;
}

std::string QStringToAnsi(const QString& text) {
    std::string out;
    out.reserve(static_cast<size_t>(text.size()));
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        // The pair is skipped as one character, and the high surrogate's value is not in the
        // table, so it yields a single '?'. A lone surrogate also yields '?'.
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            ++i; // one character outside the code page, one "?"
        out += FromUnicode(c.unicode());
    }
    return out;
}

std::string AnsiUpperCase(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        c = AnsiUpperChar(c);
    return out;
}

std::string AnsiLowerCase(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        c = AnsiLowerChar(c);
    return out;
}

// Returns the difference of the first unequal upper-cased bytes. Otherwise the shorter text sorts
// first, so "ab" against "ABC" gives -1.
int AnsiCompareText(std::string_view a, std::string_view b) {
    const auto& upper = AnsiCaseTables.Upper;
    const size_t common = std::min(a.size(), b.size());
    for (size_t i = 0; i < common; ++i) {
        const int ca = upper[static_cast<unsigned char>(a[i])];
        const int cb = upper[static_cast<unsigned char>(b[i])];
        if (ca != cb)
            return ca - cb;
    }
    return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

// The size test comes first, so texts of different lengths are never scanned.
bool AnsiSameText(std::string_view a, std::string_view b) {
    return a.size() == b.size() && AnsiCompareText(a, b) == 0;
}

bool AnsiStartsText(std::string_view prefix, std::string_view text) {
    return prefix.size() <= text.size() &&
           AnsiCompareText(prefix, text.substr(0, prefix.size())) == 0;
}

std::string AnsiSortKey(std::string_view text) {
    std::string key;
    key.reserve(2 * text.size());
    AppendAnsiSortKey(key, text);
    return key;
}

void AppendAnsiSortKey(std::string& key, std::string_view text) {
    const SortFolds& folds = Folds();
    // Written through a pointer into room made once: a key is made for every card at start.
    const std::size_t start = key.size();
    // Sized for the worst case of two key bytes per byte, so the unconditional two-byte writes
    // stay in bounds.
    key.resize(start + 2 * text.size());
    char* out = key.data() + start;
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        out[0] = folds.Chars[byte][0];
        out[1] = folds.Chars[byte][1];
        // Advances by the fold's length. A one-byte fold's second write is overwritten by the next
        // character or cut by the final resize. For example, 0xC6 followed by 'b' gives "AEB".
        out += folds.Length[byte];
    }
    key.resize(static_cast<std::size_t>(out - key.data()));
}

namespace {

// The sort key of a text, one key byte at a time, without making it.
class TSortKeyReader {
public:
    explicit TSortKeyReader(std::string_view text) : FText(text) {}
    // The next key byte as 0 to 255, or -1 at the end.
    int Next() {
        // Hands out the pending second byte of a two-byte fold before reading the next character.
        // Such second bytes are never 0, so 0 can mark "none pending".
        if (FSecond) {
            const int second = static_cast<unsigned char>(FSecond);
            FSecond = 0;
            return second;
        }
        if (FAt == FText.size())
            return -1;
        const auto byte = static_cast<unsigned char>(FText[FAt++]);
        if (FFolds.Length[byte] == 2)
            FSecond = FFolds.Chars[byte][1];
        return static_cast<unsigned char>(FFolds.Chars[byte][0]);
    }

private:
    const SortFolds& FFolds = Folds();
    std::string_view FText;
    std::size_t FAt = 0;
    char FSecond = 0;
};

} // namespace

int CompareAnsiSortKeys(std::string_view a, std::string_view b) {
    // Equal characters fold alike: the keys can differ only from the first character that does.
    const auto common = static_cast<std::size_t>(
        std::mismatch(a.begin(), a.end(), b.begin(), b.end()).first - a.begin());
    TSortKeyReader readerA(a.substr(common)), readerB(b.substr(common));
    for (;;) {
        const int byteA = readerA.Next(), byteB = readerB.Next();
        if (byteA != byteB)
            return byteA < byteB ? -1 : 1;
        // -1 marks the end of a key, so a key that is a prefix of another sorts first. When both
        // keys end together, 0 is returned even if the raw bytes differ, as with 0xC9 and 'E'.
        if (byteA < 0)
            return 0;
    }
}

// 0 when the text's key starts with `key`. If the text's key runs out first, -1 is below every
// wanted byte and the function returns -1.
int CompareAnsiSortKeyStart(std::string_view text, std::string_view key) {
    TSortKeyReader reader(text);
    for (const char c : key) {
        const int byte = reader.Next(), wanted = static_cast<unsigned char>(c);
        if (byte != wanted)
            return byte < wanted ? -1 : 1;
    }
    return 0;
}

std::uint64_t AnsiSortKeyPrefix(std::string_view text) {
    TSortKeyReader reader(text);
    std::uint64_t prefix = 0;
    for (int i = 0; i < 8; ++i) {
        const int byte = reader.Next();
        // Packs the first eight key bytes big-endian and pads a shorter key with zeros, so "ab"
        // gives 0x4142000000000000 and the integers order as the keys' first eight bytes do.
        prefix = prefix << 8 | static_cast<std::uint64_t>(byte < 0 ? 0 : byte);
    }
    return prefix;
}
