/*
 * Checks whether a database file has the narrow layout the loader reads without a full XML parse,
 * and hands over each record while checking. That layout is an optional UTF-8 byte order mark, one
 * root element and only whitespace after it; the root holds only elements whose content is
 * whitespace and CDATA sections, with ASCII names and quoted attribute values. TScanner makes one
 * forward pass, with FAt as its position: each method consumes what it matches and returns false
 * at the first thing outside the layout, which ends the scan.
 */
#include "data/RecordScan.h"

#include <array>
#include <cstdint>
#include <cstring>

namespace {

constexpr std::string_view Utf8Bom = "\xEF\xBB\xBF";
constexpr std::string_view CDataStart = "<![CDATA[";
constexpr std::string_view CDataEnd = "]]>";

// Character classes, looked up once per byte: a load reads every byte of the tags.
enum : unsigned char { Space = 1, NameStart = 2, NameChar = 4, ValueStop = 8 };

// Only ASCII is classified. Bytes from 0x80 up have no class, so a non-ASCII element or attribute
// name fails the scan, while UTF-8 text inside a value passes.
constexpr std::array<unsigned char, 256> MakeClasses() {
    std::array<unsigned char, 256> classes{};
    for (int c = 0; c < 256; ++c) {
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        const bool start = letter || c == '_' || c == ':';
        classes[c] = static_cast<unsigned char>(
            (c == ' ' || c == '\t' || c == '\r' || c == '\n' ? Space : 0) |
            (start ? NameStart : 0) |
            (start || (c >= '0' && c <= '9') || c == '-' || c == '.' ? NameChar : 0) |
            (c < 0x20 || c == '<' ? ValueStop : 0));
    }
    return classes;
}

constexpr std::array<unsigned char, 256> Classes = MakeClasses();

// The cast to unsigned char keeps bytes from 0x80 up inside the table, where a signed char would
// index below it.
bool Is(char c, unsigned char kind) {
    return (Classes[static_cast<unsigned char>(c)] & kind) != 0;
}

// Callers pass only codes up to 0x10FFFF outside the surrogates, so four bytes suffice. For
// example, 0xE9 gives 0xC3 0xA9.
void AppendUtf8(std::string& out, std::uint32_t code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | code >> 6);
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | code >> 12);
        out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | code >> 18);
        out += static_cast<char>(0x80 | (code >> 12 & 0x3F));
        out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// A character reference after its "&#": "65;" or "x41;". Its length with the ";", or 0 for
// anything but a valid character in a short, lower-case "x" form.
std::size_t CharacterReference(std::string_view text, std::uint32_t& code) {
    const bool hex = !text.empty() && text[0] == 'x';
    std::size_t at = hex ? 1 : 0;
    code = 0;
    const std::size_t start = at;
    // At most seven digits, so `code` stays below 2^28 and cannot overflow. A longer reference
    // stops at a digit instead of ";" and returns 0. For "x41;", `code` is 0x41 and the result is
    // 4; for "65;" it is 3.
    for (; at < text.size() && at - start < 7; ++at) {
        const char c = text[at];
        std::uint32_t digit;
        if (c >= '0' && c <= '9')
            digit = static_cast<std::uint32_t>(c - '0');
        else if (hex && c >= 'a' && c <= 'f')
            digit = static_cast<std::uint32_t>(c - 'a' + 10);
        else if (hex && c >= 'A' && c <= 'F')
            digit = static_cast<std::uint32_t>(c - 'A' + 10);
        else
            break;
        code = code * (hex ? 16 : 10) + digit;
    }
    const bool valid = at > start && at < text.size() && text[at] == ';' && code != 0 &&
                       code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF);
    return valid ? at + 1 : 0;
}

// The value of an attribute with its references resolved, as the parser does. False for a
// value the scan does not resolve: a "&" that begins no reference of the five names or no
// valid character reference, a "<", or a control character (the parser turns some into
// spaces).
bool ResolveValue(std::string_view raw, std::string& out) {
    static constexpr std::pair<std::string_view, char> Names[] = {
        {"amp;", '&'}, {"lt;", '<'}, {"gt;", '>'}, {"quot;", '"'}, {"apos;", '\''}};
    out.clear();
    for (std::size_t at = 0; at < raw.size();) {
        const char c = raw[at];
        if (c != '&') {
            out += c;
            ++at;
            continue;
        }
        // The length taken counts the "&" as well: "&#65;" takes 2 + 3 = 5 bytes, and "&amp;"
        // takes 1 + 4 = 5.
        const std::string_view rest = raw.substr(at + 1);
        std::size_t length = 0;
        if (rest.starts_with('#')) {
            std::uint32_t code;
            if (const std::size_t reference = CharacterReference(rest.substr(1), code)) {
                AppendUtf8(out, code);
                length = 2 + reference;
            }
        } else {
            for (const auto& [name, character] : Names)
                if (rest.starts_with(name)) {
                    out += character;
                    length = 1 + name.size();
                    break;
                }
        }
        // A bare "&" or an unknown name makes the whole file fall back to a full parse instead of
        // guessing its meaning.
        if (length == 0)
            return false;
        at += length;
    }
    return true;
}

bool IsPlainValue(std::string_view raw) {
    for (char c : raw)
        if (Is(c, ValueStop))
            return false;
    return true;
}

// One pass over the text, handing each record over as it is read (with `record` null it
// only checks the layout).
class TScanner {
public:
    TScanner(std::string_view text, const std::function<void(const TScannedRecord&)>* record)
        : FText(text), FRecord(record) {}

    // Nothing may come before the root but the byte order mark: an XML declaration, a comment or
    // leading whitespace fails, since "?" and "!" cannot start a name. An empty root, "<x/>", is
    // accepted with no records.
    bool File() {
        if (FText.find('\0') != std::string_view::npos) // the parser stops at one
            return false;
        Take(Utf8Bom);
        std::string_view root;
        bool empty;
        if (!Take("<") || !StartTag(root, empty, nullptr))
            return false;
        if (!empty) {
            for (;;) {
                SkipSpaces();
                // Here "</" can only close the root, so the name after it must be the root's.
                if (Take("</"))
                    break;
                if (!Take("<") || !Record())
                    return false;
            }
            if (!EndTag(root))
                return false;
        }
        SkipSpaces();
        return FAt == FText.size();
    }

private:
    struct TAttributes {
        std::string_view Id, Name;
        bool IdSeen = false, NameSeen = false, IdResolved = false, NameResolved = false;
    };

    bool Take(std::string_view literal) {
        if (!FText.substr(FAt).starts_with(literal))
            return false;
        FAt += literal.size();
        return true;
    }

    // The next "]]>" from `at`: the fragments hold few "]", which memchr finds fast.
    std::size_t FindCDataEnd(std::size_t at) const {
        const char* const end = FText.data() + FText.size();
        // Each miss moves one byte past the "]" just found, and a "]" too near the end to start
        // "]]>" ends the loop.
        for (const char* p = FText.data() + at; p + CDataEnd.size() <= end; ++p) {
            p = static_cast<const char*>(std::memchr(p, ']', static_cast<std::size_t>(end - p)));
            if (!p)
                break;
            if (std::string_view(p, static_cast<std::size_t>(end - p)).starts_with(CDataEnd))
                return static_cast<std::size_t>(p - FText.data());
        }
        return std::string_view::npos;
    }

    bool SkipSpaces() {
        const std::size_t start = FAt;
        while (FAt < FText.size() && Is(FText[FAt], Space))
            ++FAt;
        return FAt > start;
    }

    std::string_view Name() {
        const std::size_t start = FAt;
        if (FAt < FText.size() && Is(FText[FAt], NameStart))
            while (++FAt < FText.size() && Is(FText[FAt], NameChar)) {
            }
        return FText.substr(start, FAt - start);
    }

    // After "<": the name, the attributes, and "/>" (`empty`) or ">".
    bool StartTag(std::string_view& name, bool& empty, TAttributes* wanted) {
        name = Name();
        if (name.empty())
            return false;
        for (;;) {
            const bool spaced = SkipSpaces();
            if (Take("/>")) {
                empty = true;
                return true;
            }
            if (Take(">")) {
                empty = false;
                return true;
            }
            // Every attribute must follow whitespace, as XML requires, so `<a b="1"c="2">` fails.
            if (!spaced || !Attribute(wanted))
                return false;
        }
    }

    bool Attribute(TAttributes* wanted) {
        const std::string_view name = Name();
        SkipSpaces();
        if (name.empty() || !Take("="))
            return false;
        SkipSpaces();
        if (FAt == FText.size() || (FText[FAt] != '"' && FText[FAt] != '\''))
            return false;
        // The value ends at the next quote of the same kind, so it may contain the other kind.
        const std::size_t end = FText.find(FText[FAt], FAt + 1);
        if (end == std::string_view::npos)
            return false;
        const std::string_view raw = FText.substr(FAt + 1, end - FAt - 1);
        FAt = end + 1;
        // The first of two attributes of one name counts, as the parser finds it first.
        const bool isId = name == "id" && !(wanted && wanted->IdSeen);
        const bool isName = name == "name" && !(wanted && wanted->NameSeen);
        // Tabs, line breaks and other control bytes fail here, before resolving, because the
        // parser would normalize them to spaces.
        if (!IsPlainValue(raw))
            return false;
        if (raw.find('&') == std::string_view::npos) {
            if (wanted && isId)
                wanted->Id = raw;
            if (wanted && isName)
                wanted->Name = raw;
        } else {
            // Every value is resolved, to know that the parser would read it the same way.
            std::string& resolved = isId ? FResolvedId : isName ? FResolvedName : FResolvedOther;
            if (!ResolveValue(raw, resolved))
                return false;
            if (wanted && isId) {
                // The view points into a scanner buffer. It stays valid through this record's
                // callback, because a later "id" in the same record goes to FResolvedOther, but
                // the next record that resolves an "id" overwrites it, so a callback that keeps
                // the value must copy it.
                wanted->Id = FResolvedId;
                wanted->IdResolved = true;
            }
            if (wanted && isName) {
                wanted->Name = FResolvedName;
                wanted->NameResolved = true;
            }
        }
        if (wanted) {
            wanted->IdSeen |= isId;
            wanted->NameSeen |= isName;
        }
        return true;
    }

    // After "</": the name of the element it closes and ">".
    bool EndTag(std::string_view name) {
        if (Name() != name)
            return false;
        SkipSpaces();
        return Take(">");
    }

    // After the "<" of a record.
    bool Record() {
        // The "<" was consumed by the caller, so `start` includes it. The text handed over runs
        // from there through "/>" or the end tag's ">".
        const std::size_t start = FAt - 1;
        std::string_view name;
        bool empty;
        TAttributes attributes;
        if (!StartTag(name, empty, FRecord ? &attributes : nullptr))
            return false;
        while (!empty) {
            SkipSpaces();
            if (Take("</")) {
                if (!EndTag(name))
                    return false;
                break;
            }
            // Whitespace is skipped between sections; any text, child element or comment is not
            // CDATA and fails the scan.
            if (!Take(CDataStart))
                return false;
            const std::size_t end = FindCDataEnd(FAt);
            if (end == std::string_view::npos)
                return false;
            FAt = end + CDataEnd.size();
        }
        // Records are handed over as soon as they close, so when a scan fails later, the records
        // before the failure have already been delivered.
        if (FRecord)
            (*FRecord)({FText.substr(start, FAt - start), attributes.Id, attributes.Name,
                        attributes.IdResolved, attributes.NameResolved});
        return true;
    }

    std::string_view FText;
    const std::function<void(const TScannedRecord&)>* FRecord;
    std::size_t FAt = 0;
    std::string FResolvedId, FResolvedName, FResolvedOther;
};

} // namespace

// With no callback, attributes are not collected, but values with "&" are still resolved, so the
// answer matches ScanRecords.
bool IsPlainRecordText(std::string_view text) {
    return TScanner(text, nullptr).File();
}

// A false result can come after some records were already handed to `record`.
bool ScanRecords(std::string_view text, const std::function<void(const TScannedRecord&)>& record) {
    return TScanner(text, &record).File();
}
