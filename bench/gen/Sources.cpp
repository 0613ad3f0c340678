/*
 * Builds the text of each import source for a generated card pool and writes it under the data
 * folder: three oracle files, a card index, an HTML rulings summary and a manifest of expected
 * counts. Each builder walks pool.Cards in order and picks cards by their fields. OracleFile
 * chooses the oracle file, Kind drops tokens from the index and shortens their oracle record, and
 * InSummary chooses the summary rows. The files differ in line ends (CRLF, LF, CR), stray spaces
 * and extra blank lines, and the manifest states the record counts a reader of these files should
 * arrive at.
 */
#include "Sources.h"
#include "support/WholeFile.h"

namespace fs = std::filesystem;

namespace {

// Puts the separator only between parts, so one part gives just that part and an empty vector
// gives an empty string.
std::string Join(const std::vector<std::string>& parts, const std::string& separator) {
    std::string out;
    for (const std::string& part : parts)
        out += (out.empty() ? "" : separator) + part;
    return out;
}

// Some source lines carry stray spaces that the reader trims.
std::string Ragged(const std::string& line, std::size_t index) {
    return index % 53 == 0 ? line + "  " : index % 71 == 0 ? " " + line : line;
}

// Writes one record per card whose OracleFile equals `file`, with lines joined by `eol`. Tokens
// get only name, cost and type, and other cards add power/toughness and rules lines. A record ends
// with one empty line.
std::string OracleFile(const TCardPool& pool, int file, const std::string& eol) {
    std::string out = eol; // an empty line before the first record
    // Counts lines across the whole file, not per record, so the ragged lines and the doubled gaps
    // fall at fixed positions in the file.
    std::size_t n = 0;
    for (const TCard& card : pool.Cards) {
        if (card.OracleFile != file)
            continue;
        auto line = [&](const std::string& text) { out += Ragged(text, ++n) + eol; };
        line(card.Name);
        if (!card.Cost.empty())
            line(card.Cost);
        line(card.Type);
        if (card.Kind != TCard::Token) {
            if (!card.PowerToughness.empty())
                line(card.PowerToughness);
            for (const std::string& rule : card.Rules)
                line(rule);
        }
        out += eol;
        if (n % 17 == 0)
            out += eol; // records are sometimes two empty lines apart
    }
    return out;
}

// Writes one line per non-token card, "name, entry, entry", always with CRLF ends. A split card is
// named by its two halves joined with "/".
std::string IndexFile(const TCardPool& pool) {
    std::string out;
    char section = 0;
    for (const TCard& card : pool.Cards) {
        if (card.Kind == TCard::Token)
            continue;
        char initial = char(std::toupper(static_cast<unsigned char>(card.Name[0])));
        // Headings follow the pool's order, so a letter appears again whenever its cards recur
        // after another initial.
        if (initial != section) { // a one-letter heading, which the import skips
            section = initial;
            out += "\r\n" + std::string(1, section) + "\r\n";
        }
        std::string name = card.Kind == TCard::Split ? card.Left + "/" + card.Right : card.Name;
        out += name + ", " + Join(card.Entries, ", ") + "\r\n";
    }
    return out;
}

// Keeps the part of each entry before its first '-', so "ABC-12" gives "ABC". An entry without '-'
// is kept whole, since find returns npos.
std::string SetList(const TCard& card) {
    std::vector<std::string> sets;
    for (const std::string& entry : card.Entries)
        sets.push_back(entry.substr(0, entry.find('-')));
    return Join(sets, ", ");
}

// Only '&' is replaced; every other character goes through unchanged.
std::string Escaped(const std::string& text) {
    std::string out;
    for (char c : text)
        out += c == '&' ? "&amp;" : std::string(1, c);
    return out;
}

// Writes a two-row table entry per card with InSummary set, followed by one list item per ruling.
std::string SummaryFile(const TCardPool& pool) {
    std::string out = "<html>\r\n<head><title>Card Rulings</title></head>\r\n<body>\r\n"
                      "<h1>Rulings by card</h1>\r\n<table border=0>\r\n";
    for (const TCard& card : pool.Cards) {
        if (!card.InSummary)
            continue;
        std::string anchor =
            Escaped(card.Kind == TCard::Split ? HalfName(card, card.Left) : card.Name);
        out += "<tr><td><b><a name=\"" + anchor + "\">" + anchor +
               "</a></b></td><td>Type=" + card.SummaryType + "</td><td>Cost=" + card.Cost +
               "</td><td align=right>" + SetList(card) +
               "</td></tr><tr><td colspan=4>Text(Oracle 2004-0" +
               std::to_string(1 + card.Name.size() % 9) + "):</td></tr>\r\n" +
               "<tr><td colspan=4><ul>\r\n";
        for (const std::string& ruling : card.Rulings)
            out += "<li type=disc>" + ruling + "\r\n";
        out += "</ul></td></tr>\r\n";
    }
    return out + "</table>\r\n</body>\r\n</html>\r\n";
}

// Counts two records for a split card. A token counts as one oracle record and no index record,
// and is never counted in the summary. For a pool of one plain card, one split card and one token
// this gives oracle_records=4 and index_records=3.
std::string Manifest(const TCardPool& pool) {
    std::size_t oracle = 0, index = 0, summary = 0;
    for (const TCard& card : pool.Cards) {
        std::size_t records = card.Kind == TCard::Split ? 2 : 1;
        oracle += records;
        index += card.Kind == TCard::Token ? 0 : records;
        summary += card.InSummary && card.Kind != TCard::Token ? 1 : 0;
    }
    return "cards=" + std::to_string(pool.Cards.size()) + "\n" +
           "oracle_records=" + std::to_string(oracle) + "\n" +
           "index_records=" + std::to_string(index) + "\n" +
           "summary_records=" + std::to_string(summary) + "\n" +
           "typical=" + pool.Cards[pool.TypicalCard].Name + "\n" +
           "longest=" + pool.Cards[pool.LongestCard].Name + "\n";
}

} // namespace

void WriteSources(const TCardPool& pool, const fs::path& dataDir) {
    const auto write = [&](const char* name, const std::string& bytes) {
        WriteFile((dataDir / name).string(), bytes);
    };
    // Oracle files 0, 1 and 2 get CRLF, LF and CR line ends. A card with any other OracleFile
    // value is in none of them.
    write("oracle/ORT110-01-03.txt", OracleFile(pool, 0, "\r\n"));
    write("oracle/ORUnglued.txt", OracleFile(pool, 1, "\n"));
    write("oracle/ORPortal.txt", OracleFile(pool, 2, "\r"));
    write("cardindex/index.txt", IndexFile(pool));
    write("summary/rule-cards.html", SummaryFile(pool));
    write("manifest.txt", Manifest(pool));
}
