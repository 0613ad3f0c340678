#include "view/PageBound.h"

#include "common/Win1252.h"
#include "view/PageImport.h"

#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <algorithm>
#include <array>
#include <cctype>

namespace {

// Tags that may start a paragraph, open or closed (a superset of what the page builder
// makes paragraphs of, so the count never falls short).
bool StartsParagraph(std::string_view name) {
    static constexpr std::array<std::string_view, 17> Names = {
        "br", "hr", "p",  "div", "center", "pre", "li",    "ul", "ol",
        "h1", "h2", "h3", "h4",  "h5",     "h6",  "table", "tr"};
    return std::find(Names.begin(), Names.end(), AnsiLowerCase(name)) != Names.end();
}

// The name of the tag at `at` ("<name" or "</name"), or nothing when no tag starts there.
std::string_view TagNameAt(std::string_view page, std::size_t at) {
    std::size_t start = at + 1;
    if (start < page.size() && page[start] == '/')
        ++start;
    std::size_t end = start;
    while (end < page.size() && std::isalnum(static_cast<unsigned char>(page[end])))
        ++end;
    return page.substr(start, end - start);
}

} // namespace

std::string_view ShownPart(std::string_view page) {
    const std::size_t end = std::min(page.size(), MaxPageBytes);
    std::size_t paragraphs = 0;
    std::size_t lastTag = std::string_view::npos;
    for (std::size_t at = page.find_first_of("<\n"); at < end;
         at = page.find_first_of("<\n", at + 1)) {
        // Inside "pre" every line end starts a paragraph; counting every one is the safe side.
        const bool tag = page[at] == '<';
        if (tag)
            lastTag = at;
        if ((!tag || StartsParagraph(TagNameAt(page, at))) && ++paragraphs > MaxPageParagraphs)
            return page.substr(0, tag ? at : at + 1);
    }
    if (end == page.size())
        return page;
    // Cut by bytes: a tag that runs over the bound goes with the rest.
    if (lastTag != std::string_view::npos && page.find('>', lastTag) >= end)
        return page.substr(0, lastTag);
    return page.substr(0, end);
}

void LoadCardPage(TPageImporter& importer, QTextDocument& document, std::string_view page) {
    const std::string_view shown = ShownPart(page);
    importer.Load(shown);
    if (shown.size() == page.size())
        return;
    QTextCursor cursor(&document);
    cursor.movePosition(QTextCursor::End);
    cursor.insertBlock(QTextBlockFormat(), QTextCharFormat());
    cursor.insertText(QString::fromLatin1(CutNote));
}
