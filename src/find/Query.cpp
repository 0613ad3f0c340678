/*
 * Turns query text in Windows-1252 into a tree of TQueryNode by recursive descent. ParseOr
 * collects ParseAnd groups, ParseAnd collects ParseUnary items, and ParseUnary handles "-" and "("
 * before handing off to ParseTerm, which reads names, phrases and keyword terms. One TParser holds
 * a view of the query and a cursor, FPos, that every step moves forward, and each error throws
 * TQueryError naming the span at fault. In half-typed mode an unfinished ending becomes All, so it
 * adds no condition. Values are folded the same way card texts are, and a value holding
 * UnmatchableChar becomes Nothing.
 */
#include "find/Query.h"

#include "common/Win1252.h"
#include "find/CardText.h"

#include <algorithm>
#include <array>
#include <limits>
#include <optional>

namespace {

using TKind = TQueryNode::TKind;

// Links a keyword to the field its term searches. Keys are lowered before they are compared, so a
// Name must be lower case to ever match.
struct TKeyword {
    std::string_view Name;
    TQueryField Field;
};

// Keywords followed by ":" and a value.
constexpr std::array<TKeyword, 13> ValueKeywords{{
    {"o", TQueryField::Rules},
    {"oracle", TQueryField::Rules},
    {"fo", TQueryField::FullRules},
    {"ru", TQueryField::Rulings},
    {"t", TQueryField::Type},
    {"type", TQueryField::Type},
    {"e", TQueryField::Set},
    {"set", TQueryField::Set},
    {"r", TQueryField::Rarity},
    {"rarity", TQueryField::Rarity},
    {"c", TQueryField::Colour},
    {"color", TQueryField::Colour},
    {"colour", TQueryField::Colour},
}};

// Keywords followed by a comparison and a number.
constexpr std::array<TKeyword, 6> NumberKeywords{{
    {"mv", TQueryField::ManaValue},
    {"cmc", TQueryField::ManaValue},
    {"pow", TQueryField::Power},
    {"power", TQueryField::Power},
    {"tou", TQueryField::Toughness},
    {"toughness", TQueryField::Toughness},
}};

// Each operator is compared with the whole run of "<>=!:" bytes after a number keyword, so "mv>>3"
// reads ">>", which matches no entry here.
constexpr std::array<std::pair<std::string_view, TCompare>, 7> Comparisons{{
    {"=", TCompare::Equal},
    {":", TCompare::Equal},
    {"!=", TCompare::NotEqual},
    {"<", TCompare::Less},
    {"<=", TCompare::LessEqual},
    {">", TCompare::Greater},
    {">=", TCompare::GreaterEqual},
}};

// Colour words, in the folded form of AnsiSortKey, and what they stand for.
struct TColourWord {
    std::string_view Word;
    std::uint8_t Colours;
    bool Colourless, Multicolour;
};
// The whole folded value is checked against these words before it is read letter by letter, so
// "c:red" means red and is never read as the letters R, E and D.
constexpr std::array<TColourWord, 9> ColourWords{{
    {"WHITE", ColourW, false, false},
    {"BLUE", ColourU, false, false},
    {"BLACK", ColourB, false, false},
    {"RED", ColourR, false, false},
    {"GREEN", ColourG, false, false},
    {"COLORLESS", 0, true, false},
    {"COLOURLESS", 0, true, false},
    {"MULTICOLOR", 0, false, true},
    {"MULTICOLOUR", 0, false, true},
}};

// Nesting deeper than this is refused rather than recursed into.
constexpr int MaxDepth = 100;

// Compares bytes directly, so no byte above 0x7F counts as a space.
bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

// A straight quote, or a typographic one (“ ” „), which mean the same.
bool IsQuote(char c) {
    return c == '"' || c == '\x93' || c == '\x94' || c == '\x84';
}

// A word ends at a space, a parenthesis or a quote.
bool EndsWord(char c) {
    return IsSpace(c) || c == '(' || c == ')' || IsQuote(c);
}

// A value with a character no card text can hold.
bool Unmatchable(std::string_view value) {
    return value.find(UnmatchableChar) != std::string_view::npos;
}

// Nothing matches it.
TQueryNode Nothing() {
    // Not over a default node, which is All, so no card matches it.
    TQueryNode node;
    node.Kind = TQueryNode::TKind::Not;
    node.Children.emplace_back();
    return node;
}

// A whole number; beyond what a card can have it is kept at the largest the comparison can
// hold, which no card reaches. Nullopt for anything but an optional sign and digits.
std::optional<std::int32_t> WholeNumber(std::string_view text) {
    // The sign is noted before it is stripped. Text that is empty, or only "-" or "+", gives
    // nullopt.
    const bool negative = !text.empty() && text.front() == '-';
    if (!text.empty() && (text.front() == '-' || text.front() == '+'))
        text.remove_prefix(1);
    if (text.empty())
        return std::nullopt;
    std::int64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        // Capping at 2^40 on each step keeps value * 10 inside int64 however many digits follow.
        // For example, "99999999999999999999" stays at 2^40 and is then clamped to INT32_MAX.
        value = std::min<std::int64_t>(value * 10 + (c - '0'), std::int64_t(1) << 40);
    }
    value = negative ? -value : value;
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(
        value, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

// ASCII only, so a keyword can only be made of ASCII letters and digits.
bool IsAlnum(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

std::string Lower(std::string_view text) {
    return AnsiLowerCase(text);
}

// A default node has kind All, which every card matches.
TQueryNode All() {
    return {};
}

// A value as the card texts hold theirs: folded by AnsiSortKey, each run of spaces one space.
std::string Folded(std::string_view value) {
    std::string single;
    for (const char c : value)
        if (!IsSpace(c) || single.empty() || single.back() != ' ')
            single += IsSpace(c) ? ' ' : c;
    return AnsiSortKey(single);
}

// A single child is returned as it is, which keeps the rule that And and Or nodes have two or more
// children.
TQueryNode Group(TKind kind, std::vector<TQueryNode> children) {
    if (children.size() == 1)
        return std::move(children.front());
    TQueryNode node;
    node.Kind = kind;
    node.Children = std::move(children);
    return node;
}

TQueryNode Term(TQueryField field, std::string text = {}) {
    TQueryNode node;
    node.Kind = TKind::Term;
    node.Field = field;
    node.Text = std::move(text);
    return node;
}

// Reads one query in one pass. FPos only moves forward, and every parse method starts reading at
// FPos and leaves it just after what it consumed.
class TParser {
public:
    TParser(std::string_view query, bool halfTyped) : FQuery(query), FHalfTyped(halfTyped) {}

    // A query of nothing but spaces is refused, even when half-typed.
    TQueryNode Parse() {
        SkipSpaces();
        if (AtEnd())
            throw TQueryError("The query is empty.");
        TQueryNode node = ParseOr(0);
        if (!AtEnd()) // only a ")" stops the top level early
            Fail(FPos, FPos + 1, "')' has no '('");
        return node;
    }

private:
    bool AtEnd() const { return FPos >= FQuery.size(); }
    char Peek(std::size_t ahead = 0) const {
        return FPos + ahead < FQuery.size() ? FQuery[FPos + ahead] : '\0';
    }
    void SkipSpaces() {
        while (!AtEnd() && IsSpace(FQuery[FPos]))
            ++FPos;
    }
    // The end of the term that begins at `from`: the next space outside quotes.
    std::size_t TermEnd(std::size_t from) const {
        bool quoted = false;
        std::size_t i = from;
        // A quote byte of any kind toggles the quoted state, so a straight opening quote can be
        // closed by a typographic one.
        for (; i < FQuery.size(); ++i) {
            if (IsQuote(FQuery[i]))
                quoted = !quoted;
            else if (!quoted && IsSpace(FQuery[i]))
                break;
        }
        return i;
    }
    // The quoted span comes from the query as typed and is converted to UTF-8 for the message.
    [[noreturn]] void Fail(std::size_t from, std::size_t to, const std::string& reason) const {
        std::string message =
            AnsiToUtf8("`" + std::string(FQuery.substr(from, to - from)) + "`: " + reason);
        for (std::size_t at; (at = message.find(UnmatchableChar)) != std::string::npos;)
            message.replace(at, 1, "\xEF\xBF\xBD"); // U+FFFD: a character the code page lacks
        throw TQueryError(message);
    }
    [[noreturn]] void FailTerm(std::size_t from, const std::string& reason) const {
        Fail(from, TermEnd(from), reason);
    }

    // Matches "or" in any case, but only as a whole word: "oracle" is not "or", while "or"
    // followed by a space, a parenthesis, a quote or the end of the query is.
    bool AtOr() const {
        return (Peek() == 'o' || Peek() == 'O') && (Peek(1) == 'r' || Peek(1) == 'R') &&
               (FPos + 2 >= FQuery.size() || EndsWord(FQuery[FPos + 2]));
    }

    // ParseAnd stops at "or", so "or" binds more loosely than terms side by side: "a b or c"
    // becomes Or(And(a, b), c).
    TQueryNode ParseOr(int depth) {
        std::vector<TQueryNode> terms{ParseAnd(depth)};
        while (AtOr()) {
            const std::size_t at = FPos;
            FPos += 2;
            SkipSpaces();
            // A trailing "or" in a half-typed query is dropped, leaving the terms before it.
            if (AtEnd() && FHalfTyped)
                break;
            // Refuses "a or" at the end, "a or)" and "a or or b".
            if (AtEnd() || Peek() == ')' || AtOr())
                Fail(at, at + 2, "'or' needs a term on each side");
            terms.push_back(ParseAnd(depth));
        }
        return Group(TKind::Or, std::move(terms));
    }

    TQueryNode ParseAnd(int depth) {
        std::vector<TQueryNode> terms;
        while (!AtEnd() && Peek() != ')' && !AtOr()) {
            terms.push_back(ParseUnary(depth));
            SkipSpaces();
        }
        if (terms.empty()) {
            if (AtOr())
                Fail(FPos, FPos + 2, "'or' needs a term on each side");
            if (Peek() == ')')
                Fail(FPos, FPos + 1, "')' has no '('");
            return All(); // an empty "(" being typed
        }
        return Group(TKind::And, std::move(terms));
    }

    // Depth counts each nested "-" and "(". The check keeps a long run such as "((((…" from
    // recursing without limit.
    TQueryNode ParseUnary(int depth) {
        if (depth > MaxDepth)
            FailTerm(FPos, "the query is nested too deeply");
        const std::size_t at = FPos;
        if (Peek() == '-') {
            ++FPos;
            // A lone "-" at the end of a half-typed query adds nothing.
            if (AtEnd() && FHalfTyped)
                return All();
            // "- x", where a space follows the minus, and "-)" are errors.
            if (AtEnd() || IsSpace(Peek()) || Peek() == ')')
                Fail(at, at + 1, "'-' needs a term after it");
            TQueryNode node;
            node.Kind = TKind::Not;
            node.Children.push_back(ParseUnary(depth + 1));
            return node;
        }
        if (Peek() == '(') {
            ++FPos;
            SkipSpaces();
            // "()" is refused even while typing, since it cannot grow into a term.
            if (Peek() == ')')
                Fail(at, FPos + 1, "'()' holds no term");
            // A "(" at the end of the query gives All. Outside half-typed mode, the check that
            // follows then reports it as not closed.
            TQueryNode node = AtEnd() ? All() : ParseOr(depth + 1);
            if (Peek() != ')') {
                if (!FHalfTyped)
                    Fail(at, FQuery.size(), "'(' is not closed");
            } else {
                ++FPos;
            }
            return node;
        }
        return ParseTerm();
    }

    // A quoted text at FPos (which is a quote), without its quotes; the closing quote may be
    // missing at the end of a half-typed query.
    std::string ReadQuoted(std::size_t termStart, bool& closed) {
        // The first quote byte of any kind closes the phrase, whatever byte opened it.
        const std::size_t close = FQuery.find_first_of("\"\x93\x94\x84", FPos + 1);
        closed = close != std::string_view::npos;
        if (!closed && !FHalfTyped)
            Fail(termStart, FQuery.size(), "'\"' is not closed");
        const std::size_t end = closed ? close : FQuery.size();
        std::string text(FQuery.substr(FPos + 1, end - FPos - 1));
        // Leaves the cursor just past the closing quote, or at the end when no closing quote was
        // found.
        FPos = closed ? end + 1 : end;
        return text;
    }

    // A value: a quoted text or a word.
    std::string ReadValue(std::size_t termStart, bool& closed) {
        // A bare word stops at a space, a parenthesis or a quote, so in "t:goblin)" the value is
        // "goblin".
        closed = true;
        if (IsQuote(Peek()))
            return ReadQuoted(termStart, closed);
        const std::size_t start = FPos;
        while (!AtEnd() && !EndsWord(Peek()))
            ++FPos;
        return std::string(FQuery.substr(start, FPos - start));
    }

    // Tries, in order, "!" for a name, a quoted phrase, a number keyword, a value keyword, and
    // finally a bare word.
    TQueryNode ParseTerm() {
        const std::size_t start = FPos;
        bool closed = true;
        if (Peek() == '!') {
            ++FPos;
            const std::string name = ReadValue(start, closed);
            if (name.empty()) {
                if (AtEnd() && FHalfTyped)
                    return All();
                FailTerm(start, "'!' needs a name");
            }
            if (Unmatchable(name))
                return Nothing();
            // A name still being typed matches the names it begins.
            const bool typing = !closed || (FHalfTyped && AtEnd());
            return Term(typing ? TQueryField::NameStart : TQueryField::ExactName, Folded(name));
        }
        if (IsQuote(Peek())) {
            const std::string phrase = ReadQuoted(start, closed);
            if (Unmatchable(phrase))
                return Nothing();
            // An empty phrase, "\"\"", matches every card.
            return phrase.empty() ? All() : Term(TQueryField::Name, Folded(phrase));
        }
        std::size_t keyEnd = FPos;
        while (keyEnd < FQuery.size() && IsAlnum(FQuery[keyEnd]))
            ++keyEnd;
        const std::string key = Lower(FQuery.substr(FPos, keyEnd - FPos));
        const char next = keyEnd < FQuery.size() ? FQuery[keyEnd] : '\0';
        // A number keyword accepts any comparison byte after it, so "mv:3" means mana value equals
        // 3.
        if (!key.empty() &&
            (next == '<' || next == '>' || next == '=' || next == '!' || next == ':')) {
            for (const TKeyword& keyword : NumberKeywords)
                if (key == keyword.Name)
                    return ParseNumber(start, keyEnd, keyword.Field);
        }
        // A key followed by ":" must be a value keyword. "foo:bar" fails with "'foo' is not a
        // keyword".
        if (!key.empty() && next == ':') {
            for (const TKeyword& keyword : ValueKeywords)
                if (key == keyword.Name)
                    return ParseValue(start, keyEnd + 1, keyword.Field);
            FailTerm(start, "'" + std::string(FQuery.substr(start, keyEnd - start)) +
                                "' is not a keyword");
        }
        // Anything else is a bare word. For example, "t<3" is not a keyword term, because "t" is
        // not a number keyword and no ":" follows it, so it is searched for as the word "t<3".
        while (!AtEnd() && !EndsWord(Peek()))
            ++FPos;
        const std::string_view word = FQuery.substr(start, FPos - start);
        if (Unmatchable(word))
            return Nothing();
        return Term(TQueryField::Name, AnsiSortKey(word));
    }

    // The operator is the whole run of "<>=!:" bytes, so "mv>=3" gives ">=" while "mv=>3" gives
    // "=>" and fails.
    TQueryNode ParseNumber(std::size_t start, std::size_t opStart, TQueryField field) {
        std::size_t opEnd = opStart;
        while (opEnd < FQuery.size() &&
               std::string_view("<>=!:").find(FQuery[opEnd]) != std::string_view::npos)
            ++opEnd;
        const std::string_view op = FQuery.substr(opStart, opEnd - opStart);
        std::optional<TCompare> compare;
        for (const auto& [text, value] : Comparisons)
            if (op == text)
                compare = value;
        if (!compare)
            FailTerm(start, "'" + std::string(op) + "' is not a comparison");
        FPos = opEnd;
        while (!AtEnd() && !EndsWord(Peek()))
            ++FPos;
        const std::string_view number = FQuery.substr(opEnd, FPos - opEnd);
        // In half-typed mode, "mv<", "mv<-" or "mv<+" at the end adds nothing. Otherwise "mv<"
        // fails here, and "mv<-" fails below because "-" is not a number.
        if (number.empty() || number == "-" || number == "+") {
            if (AtEnd() && FHalfTyped)
                return All();
            if (number.empty())
                FailTerm(start, "a number must follow '" + std::string(op) + "'");
        }
        TQueryNode node = Term(field);
        node.Compare = *compare;
        // Trailing bytes are refused: "mv<=2x" fails because "2x" is not a number.
        const std::optional<std::int32_t> value = WholeNumber(number);
        if (!value)
            FailTerm(start, "'" + std::string(number) + "' is not a number");
        node.Number = *value;
        return node;
    }

    TQueryNode ParseValue(std::size_t start, std::size_t valueStart, TQueryField field) {
        FPos = valueStart;
        bool closed = true;
        const std::string value = ReadValue(start, closed);
        if (value.empty()) {
            if (AtEnd() && FHalfTyped)
                return All();
            FailTerm(start, "'" + std::string(FQuery.substr(start, valueStart - start)) +
                                "' needs a value");
        }
        // Colour values are exempt, so an unmatchable character is reported by ColourTerm as "not
        // a colour" instead of silently matching nothing.
        if (Unmatchable(value) && field != TQueryField::Colour)
            return Nothing();
        std::string folded = Folded(value);
        if (field == TQueryField::Colour)
            return ColourTerm(start, folded);
        // "r:mythic" becomes "M". A value that is not a rarity word, such as "r:m", is kept as it
        // was folded.
        if (field == TQueryField::Rarity)
            folded = RarityCode(folded);
        return Term(field, std::move(folded));
    }

    // Tries the whole colour words first, then reads the value letter by letter and ORs the
    // letters together: "c:wu" sets both W and U.
    TQueryNode ColourTerm(std::size_t start, const std::string& value) {
        TQueryNode node = Term(TQueryField::Colour);
        for (const TColourWord& word : ColourWords) {
            if (value == word.Word) {
                node.Colours = word.Colours;
                node.Colourless = word.Colourless;
                node.Multicolour = word.Multicolour;
                return node;
            }
        }
        for (const char c : value) {
            switch (c) {
            case 'W':
                node.Colours |= ColourW;
                break;
            case 'U':
                node.Colours |= ColourU;
                break;
            case 'B':
                node.Colours |= ColourB;
                break;
            case 'R':
                node.Colours |= ColourR;
                break;
            case 'G':
                node.Colours |= ColourG;
                break;
            case 'C':
                node.Colourless = true;
                break;
            case 'M':
                node.Multicolour = true;
                break;
            default:
                // "c:re" is on its way to "c:red".
                if (FHalfTyped && AtEnd() && IsColourWordStart(value))
                    return All();
                FailTerm(start, "'" + std::string(1, AnsiLowerChar(c)) + "' is not a colour");
            }
        }
        return node;
    }

    static bool IsColourWordStart(const std::string& value) {
        for (const TColourWord& word : ColourWords)
            if (word.Word.starts_with(value))
                return true;
        return false;
    }

    // Rarity words as the letter the card index writes.
    static std::string RarityCode(const std::string& value) {
        static constexpr std::array<std::pair<std::string_view, std::string_view>, 5> Words{
            {{"COMMON", "C"}, {"UNCOMMON", "U"}, {"RARE", "R"}, {"MYTHIC", "M"}, {"SPECIAL", "S"}}};
        for (const auto& [word, code] : Words)
            if (value == word)
                return std::string(code);
        return value;
    }

    // A view into the caller's text, so that text must outlive the parser. ParseQuery builds the
    // parser and uses it within a single expression.
    std::string_view FQuery;
    bool FHalfTyped;
    std::size_t FPos = 0;
};

} // namespace

// Converts each UTF-16 unit on its own. A surrogate pair becomes a single UnmatchableChar rather
// than two, so one character outside the code page takes one byte.
std::string QueryText(const QString& query) {
    std::string text;
    text.reserve(static_cast<std::size_t>(query.size()));
    for (qsizetype i = 0; i < query.size(); ++i) {
        const QChar c = query[i];
        if (const std::optional<char> byte = AnsiChar(c.unicode()))
            text += *byte;
        else if (c.isSpace())
            text += ' ';
        else {
            text += UnmatchableChar;
            if (c.isHighSurrogate() && i + 1 < query.size() && query[i + 1].isLowSurrogate())
                ++i;
        }
    }
    return text;
}

TQueryNode ParseQuery(std::string_view query, bool halfTyped) {
    return TParser(query, halfTyped).Parse();
}

// Walks the whole tree, including terms under Not, and returns true at the first Set or Rarity
// term it finds.
bool UsesCardIndex(const TQueryNode& node) {
    if (node.Kind == TKind::Term)
        return node.Field == TQueryField::Set || node.Field == TQueryField::Rarity;
    for (const TQueryNode& child : node.Children)
        if (UsesCardIndex(child))
            return true;
    return false;
}
