#include "view/PageText.h"
#include "view/PageImport.h"
#include "view/PageView.h"
#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QTextBlock>
#include <QTextCursor>
#include <gtest/gtest.h>

namespace {

// A picture that stands for its symbol and draws nothing.
class TSymbol : public TGraphic {
public:
    void Draw(QPainter&, const QRect&) override {}
    bool GetEmpty() const override { return true; }
    int GetWidth() const override { return 16; }
    int GetHeight() const override { return 16; }
    void SetWidth(int) override {}
    void SetHeight(int) override {}
};

// A card page as the window composes it: an Oracle text with symbols, a rule, a ruling
// with a link and some style.
const char* const Page =
    "<div><b>Grove Sentinel</b><br>\r<img src=\"1.gif\" width=16 height=16 vshift=-3>"
    "<img src=\"G.gif\" width=16 height=16 vshift=-3><br>\r"
    "<img src=\"T.gif\" width=16 height=16 vshift=-3>: Add "
    "<img src=\"G.gif\" width=16 height=16 vshift=-3>.<br></div><hr>"
    "<div>See <a href=\"quiet_pond\">Quiet &amp; Pond</a>, <i>twice</i>.<br></div>";

class PageCopy : public testing::Test {
protected:
    PageCopy() {
        FImporter.SetPictureRequest(
            [](const std::string&, int, int) { return std::make_unique<TSymbol>(); });
        FImporter.Load(Page);
    }

    // Copies `from` to `to` (document positions) as the user would, and gives the clipboard.
    const QMimeData* Copy(int from, int to) {
        QTextCursor cursor(FView.document());
        cursor.setPosition(from);
        cursor.setPosition(to, QTextCursor::KeepAnchor);
        FView.setTextCursor(cursor);
        FView.copy();
        return QApplication::clipboard()->mimeData();
    }

    int PositionOf(const QString& text) { return FView.document()->find(text).selectionStart(); }

    TPageView FView;
    TPageImporter FImporter{*FView.document()};
};

} // namespace

TEST_F(PageCopy, WholePageGivesSymbolsInBracesTheRuleOnItsOwnLineAndLinkText) {
    FView.selectAll();
    FView.copy();
    const QMimeData* copied = QApplication::clipboard()->mimeData();
    ASSERT_NE(copied, nullptr);
    EXPECT_EQ(copied->text(), "Grove Sentinel\n{1}{G}\n{T}: Add {G}.\n"
                              "----------------------------------------\n"
                              "See Quiet & Pond, twice.\n");
    EXPECT_FALSE(copied->text().contains(QChar::ObjectReplacementCharacter));
    const QString html = copied->html();
    for (const char* part : {"<b>Grove Sentinel</b><br>", "{1}{G}<br>", "{T}: Add {G}.<br>", "<hr>",
                             "See Quiet &amp; Pond, <i>twice</i>.<br>"})
        EXPECT_TRUE(html.contains(part)) << part << "\n" << html.toStdString();
    EXPECT_FALSE(html.contains(QChar::ObjectReplacementCharacter));
}

TEST_F(PageCopy, PartOfAPageGivesItsPartOnly) {
    const int add = PositionOf(": Add");
    // From the {T} picture to the end of the text of its line, no line break.
    EXPECT_EQ(Copy(add - 1, add + 8)->text(), "{T}: Add {G}.");
    // Across the rule: the end of a line, the rule, the start of the ruling.
    const int see = PositionOf("See");
    EXPECT_EQ(Copy(add + 6, see + 3)->text(),
              "{G}.\n----------------------------------------\nSee");
    const QString link = Copy(PositionOf("Pond"), PositionOf("Pond") + 4)->html();
    EXPECT_TRUE(link.contains("Pond")) << link.toStdString();
}
