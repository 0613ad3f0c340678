/*
 * Tests TPageImporter, which reads an HTML-like page into a QTextDocument. It covers character and
 * paragraph styles, rules, entities, alignment, links kept as numbered targets, pictures fetched
 * through a request callback, bounds on huge or hostile input, and break points in long words. The
 * fixture installs a request that logs each source and size and answers with a 10 x 12 fake
 * picture, or with null when AnswerNull is set. Helpers read the document back as block strings,
 * character formats and picture pointers. Each Load replaces the previous document, so cases run
 * one after another on one fixture.
 */
#include "view/PageImport.h"
#include "common/Exception.h"
#include "view/PageBuilder.h"
#include "view/PageText.h"
#include <QAbstractTextDocumentLayout>
#include <QImage>
#include <QPainter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFragment>
#include <QTextLayout>
#include <gtest/gtest.h>
#include <set>

namespace {

// A picture that tells what was done to it.
struct TDrawLog {
    // Every rectangle a picture was asked to draw into, in drawing order.
    std::vector<QRect> Rects;
    // Counts destroyed fakes, so a test can see that a new Load frees the pictures of the old
    // page.
    int Destroyed = 0;
};

// Keeps whatever size it is given or set, and never reports itself empty. It records its draws
// only when it has a log.
class TFakeGraphic : public TGraphic {
public:
    TFakeGraphic(int width, int height, TDrawLog* log)
        : FWidth(width), FHeight(height), FLog(log) {}
    ~TFakeGraphic() override {
        if (FLog)
            ++FLog->Destroyed;
    }
    void Draw(QPainter&, const QRect& rect) override {
        if (FLog)
            FLog->Rects.push_back(rect);
    }
    bool GetEmpty() const override { return false; }
    int GetWidth() const override { return FWidth; }
    int GetHeight() const override { return FHeight; }
    void SetWidth(int value) override { FWidth = value; }
    void SetHeight(int value) override { FHeight = value; }

private:
    int FWidth;
    int FHeight;
    TDrawLog* FLog;
};

// A picture that fills its box with red.
class TFilledGraphic : public TFakeGraphic {
public:
    // Has no log, so its draws and destruction go unrecorded. It paints pure red so that pixel
    // counts can find exactly its 16 x 16 box.
    TFilledGraphic() : TFakeGraphic(16, 16, nullptr) {}
    void Draw(QPainter& canvas, const QRect& rect) override { canvas.fillRect(rect, Qt::red); }
};

struct TRequest {
    std::string Src;
    int Width;
    int Height;
    // The defaulted equality lets a whole list of requests be checked against an expected vector
    // in one assertion.
    bool operator==(const TRequest&) const = default;
};

class PageImport : public testing::Test {
protected:
    PageImport() {
        // The fake's own size of 10 x 12 shows up wherever a tag leaves a side unset. For example,
        // width 5 with no height ends as 5 x 12.
        Importer.SetPictureRequest([this](const std::string& src, int width, int height) {
            Requests.push_back({src, width, height});
            return AnswerNull ? nullptr : std::make_unique<TFakeGraphic>(10, 12, &Log);
        });
    }

    void Load(std::string_view page) { Importer.Load(page); }

    // The paragraphs as text; a rule shows as "---" and a picture as "[src]".
    std::vector<QString> Blocks() const {
        std::vector<QString> blocks;
        for (QTextBlock block = Document.begin(); block.isValid(); block = block.next()) {
            // A rule is recognised by its block property, not by its text, so its content is never
            // read.
            if (block.blockFormat().hasProperty(QTextFormat::BlockTrailingHorizontalRulerWidth)) {
                blocks.push_back("---");
                continue;
            }
            QString text;
            for (auto it = block.begin(); !it.atEnd(); ++it) {
                const QTextFragment fragment = it.fragment();
                // PagePicture returns the picture behind a format, or null for ordinary text.
                // Picture fragments print their source property instead of the object replacement
                // character.
                if (PagePicture(Document, fragment.charFormat()))
                    text +=
                        "[" + fragment.charFormat().stringProperty(PageFormat::PictureSource) + "]";
                else
                    text += fragment.text();
            }
            blocks.push_back(text);
        }
        return blocks;
    }

    // The format of the first character of `text` in the document.
    QTextCharFormat FormatOf(const QString& text) const {
        // The cursor is placed one past the start of the match because a cursor's char format is
        // that of the character before it. This yields the format of the match's first character.
        const QTextCursor found = Document.find(text);
        EXPECT_FALSE(found.isNull()) << text.toStdString();
        QTextCursor cursor(found.block());
        cursor.setPosition(found.selectionStart() + 1);
        return cursor.charFormat();
    }

    QTextBlockFormat BlockOf(const QString& text) const {
        return Document.find(text).block().blockFormat();
    }

    // Lists one entry per occurrence in document order, so one shared picture appears as many
    // times as it is shown.
    std::vector<TGraphic*> Pictures() const {
        std::vector<TGraphic*> pictures;
        for (QTextBlock block = Document.begin(); block.isValid(); block = block.next())
            for (auto it = block.begin(); !it.atEnd(); ++it)
                if (TGraphic* picture = PagePicture(Document, it.fragment().charFormat()))
                    pictures.push_back(picture);
        return pictures;
    }

    QTextDocument Document;
    // Declared after Document, so members are built in that order and the document exists when the
    // importer is given it.
    TPageImporter Importer{Document};
    std::vector<TRequest> Requests;
    TDrawLog Log;
    bool AnswerNull = false;
};

// Tags match in any letter case, so <B> is closed by </b> and <strong> by </STRONG>. Strong and em
// act like b and i.
TEST_F(PageImport, CharacterStylesSwitchOnAndOffWhateverTheLetterCase) {
    Load("a<B>b</b>c<strong>d</STRONG><i>e</i><EM>f</em><u>g</u><strike>h</strike>i");
    EXPECT_FALSE(FormatOf("a").font().bold());
    EXPECT_TRUE(FormatOf("b").font().bold());
    EXPECT_FALSE(FormatOf("c").font().bold());
    EXPECT_TRUE(FormatOf("d").font().bold());
    EXPECT_TRUE(FormatOf("e").fontItalic());
    EXPECT_TRUE(FormatOf("f").fontItalic());
    EXPECT_TRUE(FormatOf("g").fontUnderline());
    EXPECT_TRUE(FormatOf("h").fontStrikeOut());
    const QTextCharFormat plain = FormatOf("i");
    EXPECT_FALSE(plain.font().bold() || plain.fontItalic() || plain.fontUnderline() ||
                 plain.fontStrikeOut());
}

TEST_F(PageImport, ParagraphsRulesWhitespaceAndReferences) {
    struct TCase {
        const char* Page;
        std::vector<QString> Blocks;
    };
    // The cases show these rules. An opening p starts a block but a closing p does not, and div
    // starts none. Runs of whitespace collapse to one space, dropped after br or p but kept after
    // div. Unknown entities and bare ampersands stay literal. Title, script, style, noembed and
    // comments vanish, even when never closed. A < that starts no tag name stays text.
    const TCase cases[] = {
        {"a<br>b", {"a", "b"}},
        {"a<br><br>b", {"a", "", "b"}},
        {"<b>Name</b><br>\r<br>\rType<br>", {"Name", "", "Type", ""}},
        {"a<p>b</p>c", {"a", "bc"}},
        {"<p>a</p><p>b</p>", {"a", "b"}},
        {"a<div>b</div>c", {"abc"}},
        {"a<hr>b", {"a", "---", "b"}},
        {"<div>a<br></div><hr><div>b<br></div>", {"a", "---", "b", ""}},
        {"a  \t\r\n b", {"a b"}},
        {"a <b> b</b>", {"a b"}},
        {"a<br> b", {"a", "b"}},
        {"a<p> b", {"a", "b"}},
        {"a</div> b", {"ab"}},
        {"a<div> b", {"a b"}},
        {"&quot;&amp;&lt;b&gt;&eacute;&yuml;&iexcl;&#65;&#x42;", {"\"&<b>\u00e9\u00ff\u00a1AB"}},
        {"a&nbsp;&nbsp;b", {"a b"}},
        {"&bogus; & &amp &#0; &#xZZ;", {"&bogus; & &amp &#0; &#xZZ;"}},
        {"a<title>t</title>b<SCRIPT>if (a<b) x</script>c<style>p{}</style>d"
         "<noembed>n</noembed>e<!-- <b>c</b> -->f",
         {"abcdef"}},
        {"<span>a</span><foo bar=\"1\">b<!DOCTYPE x>c", {"abc"}},
        {"1 < 2 <3> <", {"1 < 2 <3> <"}},
        {"a<script>never closed", {"a"}},
        {"a<!-- never closed", {"a"}},
        {".gif\" width=16 height=16 vshift=-3>", {".gif\" width=16 height=16 vshift=-3>"}},
    };
    for (const TCase& c : cases) {
        Load(c.Page);
        EXPECT_EQ(Blocks(), c.Blocks) << c.Page;
    }
}

TEST_F(PageImport, AlignmentFollowsParagraphsAndReturnsAtEndTags) {
    // Alignment comes from p or div and is case-insensitive. A bogus value keeps the enclosing
    // div's right alignment, and closing the centred div returns to left.
    Load("<p align=right>r</p><p>l<div align=CENTER><p>c</p></div><p>back"
         "<div align=right><p align=bogus>kept");
    EXPECT_EQ(BlockOf("r").alignment(), Qt::AlignRight);
    EXPECT_EQ(BlockOf("l").alignment(), Qt::AlignLeft);
    EXPECT_EQ(BlockOf("c").alignment(), Qt::AlignHCenter);
    EXPECT_EQ(BlockOf("back").alignment(), Qt::AlignLeft);
    EXPECT_EQ(BlockOf("kept").alignment(), Qt::AlignRight);
}

TEST_F(PageImport, LinksAreBlueUnderlinedAndRecordTheirTarget) {
    // Text inside the link, including the nested anchor, gets href "0", the index of the one
    // recorded target. Link styling replaces the surrounding italic and bold, and the nested href
    // is never recorded, so index 1 is null. An a with only a name becomes an anchor name without
    // link styling.
    Load("<i>x<a href=\"card_one\">go <b>now</b><a href=other>in</a>ner</a> after</i>"
         "<a name=\"top\">anchor</a>");
    for (const char* inLink : {"go", "now", "in", "ner"}) {
        const QTextCharFormat format = FormatOf(inLink);
        EXPECT_EQ(format.anchorHref(), "0") << inLink;
        EXPECT_EQ(format.foreground().color(), QColor(Qt::blue)) << inLink;
        EXPECT_TRUE(format.fontUnderline()) << inLink;
        EXPECT_FALSE(format.font().bold() || format.fontItalic()) << inLink;
    }
    const QTextCharFormat after = FormatOf("after");
    EXPECT_FALSE(after.isAnchor());
    EXPECT_FALSE(after.fontUnderline());
    EXPECT_TRUE(after.fontItalic());
    EXPECT_EQ(after.foreground().color(), QColor(Qt::black));
    ASSERT_NE(Importer.LinkTarget(0), nullptr);
    EXPECT_EQ(*Importer.LinkTarget(0), "card_one");
    EXPECT_EQ(Importer.LinkTarget(1), nullptr);
    const QTextCharFormat anchor = FormatOf("anchor");
    EXPECT_EQ(anchor.anchorNames(), QStringList{"top"});
    EXPECT_TRUE(anchor.anchorHref().isEmpty());
    EXPECT_FALSE(anchor.fontUnderline());
}

TEST_F(PageImport, PicturesAreRequestedSizedAndInserted) {
    // Attribute names ignore case and values may be double-quoted, single-quoted or bare.
    // Non-numeric values request 0 and a missing src requests an empty name. A request value of 0
    // or below is replaced by the fake's own side: width abc with height 20 gives 10 x 20, and
    // width -4 gives 10 x 12.
    Load("{<img src=\"T.gif\" width=16 height=16 vshift=-3>: Add "
         "<IMG SRC='G.gif' WIDTH=\"5\">. <img width=abc height=20 vshift=x><img width=-4>}");
    const std::vector<TRequest> expected = {
        {"T.gif", 16, 16}, {"G.gif", 5, 0}, {"", 0, 20}, {"", -4, 0}};
    EXPECT_EQ(Requests, expected);
    EXPECT_EQ(Blocks(), (std::vector<QString>{"{[T.gif]: Add [G.gif]. [][]}"}));
    const std::vector<TGraphic*> pictures = Pictures();
    ASSERT_EQ(pictures.size(), 4u);
    const std::pair<int, int> sizes[] = {{16, 16}, {5, 12}, {10, 20}, {10, 12}};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(pictures[i]->GetWidth(), sizes[i].first) << i;
        EXPECT_EQ(pictures[i]->GetHeight(), sizes[i].second) << i;
    }
    EXPECT_EQ(
        FormatOf(QString(QChar::ObjectReplacementCharacter)).intProperty(PageFormat::PictureShift),
        -3);
}

// A page is Windows-1252, but a character reference in the name may stand for any character
// (here Cyrillic, Latin and an emoji): the request gets the name with all of them, in UTF-8.
TEST_F(PageImport, PictureNamesReachTheRequestInUtf8) {
    // Both a reference above 255 and one needing a surrogate pair reach the request as UTF-8. The
    // expected bytes are those characters encoded in UTF-8.
    Load("<img src=\"&#1046;/&#233;&#127183;.gif\">");
    const std::string name = "\xD0\x96/\xC3\xA9\xF0\x9F\x83\x8F.gif";
    EXPECT_EQ(Requests, (std::vector<TRequest>{{name, 0, 0}}));
    EXPECT_EQ(Blocks(), (std::vector<QString>{"[" + QString::fromStdString(name) + "]"}));
}

// Larger pictures only made the layout crawl (300 pictures of 32767 pixels never finished).
TEST_F(PageImport, HugePictureSizesAndShiftsAreBoundedKeepingTheRatio) {
    struct TCase {
        const char* Tag;
        QSize Size;
    };
    // When a side exceeds 4096, both are scaled by the same factor. 8192 x 100 halves to 4096 x
    // 50, and a height of 10240 scales the own width 10 to 10 * 4096 / 10240 = 4. 99999 * 4096 /
    // 2147483647 truncates to 0. At exactly 4096 nothing changes.
    const TCase cases[] = {
        {"<img width=32767 height=32767>", {4096, 4096}},
        {"<img width=8192 height=100>", {4096, 50}},
        {"<img height=10240>", {4, 4096}}, // the picture's own width is 10
        {"<img width=2147483647 height=99999>", {4096, 0}},
        {"<img width=4096 height=4095>", {4096, 4095}},
    };
    for (const TCase& c : cases) {
        Load(c.Tag);
        const std::vector<TGraphic*> pictures = Pictures();
        ASSERT_EQ(pictures.size(), 1u) << c.Tag;
        EXPECT_EQ(QSize(pictures[0]->GetWidth(), pictures[0]->GetHeight()), c.Size) << c.Tag;
    }

    Load("<img width=32767 height=32767 vshift=-2147483648>"
         "<img width=5 height=5 vshift=2147483647>");
    // The canvas is smaller than either picture, yet both Draw calls still arrive, so the boxes
    // can be compared.
    QImage image(100, 100, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    Document.drawContents(&painter);
    ASSERT_EQ(Log.Rects.size(), 2u);
    // On one baseline: the first (4096 high, moved down 4096) starts at the baseline, the
    // second (5 high, moved up 4096) starts 5 + 4096 above it.
    EXPECT_EQ(Log.Rects[1].top() - Log.Rects[0].top(), -5 - 4096);
}

// Each picture's format used to be new, and the document compared it with every format before
// it: 20,000 symbols took more than half a minute.
TEST_F(PageImport, OneRequestIsOnePictureAndOneFormatHoweverOftenItIsShown) {
    // 5000 repetitions give 10000 shown pictures from only two requests. Each source and size is
    // asked for once and its one picture reused, and the format count stays small because formats
    // are shared too.
    std::string page;
    for (int i = 0; i < 5000; ++i)
        page += "<img src=G.gif width=16 height=16 vshift=-3>x<img src=U.gif>";
    Load(page);
    EXPECT_EQ(Requests, (std::vector<TRequest>{{"G.gif", 16, 16}, {"U.gif", 0, 0}}));
    const std::vector<TGraphic*> pictures = Pictures();
    ASSERT_EQ(pictures.size(), 10000u);
    EXPECT_EQ(std::set<TGraphic*>(pictures.begin(), pictures.end()).size(), 2u);
    EXPECT_LT(Document.allFormats().size(), 10);

    // Distinct sizes are distinct pictures.
    page.clear();
    // Widths 1 to 300 of one source are 300 requests, so the reuse is keyed by size as well as
    // source.
    for (int i = 1; i <= 300; ++i)
        page += "<img src=G.gif width=" + std::to_string(i) + ">";
    Load(page);
    std::set<int> widths;
    for (TGraphic* picture : Pictures())
        widths.insert(picture->GetWidth());
    EXPECT_EQ(widths.size(), 300u);
}

TEST_F(PageImport, NullPictureInsertsNothingAndPictureInLinkCarriesIt) {
    // A null answer still costs one request but inserts no character, so the text on both sides
    // joins into "ab".
    AnswerNull = true;
    Load("a<img src=x.gif>b");
    EXPECT_EQ(Requests.size(), 1u);
    EXPECT_EQ(Blocks(), std::vector<QString>{"ab"});
    AnswerNull = false;
    // A picture inside a link gets the link's href "0" on its format, like text would.
    Load("<a href=target><img src=x.gif></a>");
    ASSERT_EQ(Pictures().size(), 1u);
    EXPECT_EQ(FormatOf(QString(QChar::ObjectReplacementCharacter)).anchorHref(), "0");
}

// The shift moves the picture from its place on the baseline, and its line makes room for
// it: nothing of a shifted picture lies outside its own line.
TEST_F(PageImport, PictureIsDrawnShiftedFromItsBaselinePlaceWithinItsLine) {
    // Each shift is tried with and without text before the picture. The picture's bottom sits at
    // the baseline minus the shift, so shift -3 puts it 3 pixels below. Its top and bottom must
    // stay within the line's height.
    for (const int shift : {0, -3, 5, -12, -20}) {
        for (const char* text : {"x", ""}) {
            Log.Rects.clear();
            Load(std::string(text) +
                 "<img src=a width=16 height=16 vshift=" + std::to_string(shift) + "><br>next");
            QImage image(200, 100, QImage::Format_ARGB32_Premultiplied);
            QPainter painter(&image);
            Document.drawContents(&painter);
            ASSERT_EQ(Log.Rects.size(), 1u);
            const QRect drawn = Log.Rects.front();
            const QTextBlock block = Document.begin();
            const QTextLine line = block.layout()->lineAt(0);
            const qreal top = block.layout()->position().y() + line.y();
            const qreal baseline = top + line.ascent();
            EXPECT_EQ(drawn.size(), QSize(16, 16));
            EXPECT_EQ(drawn.bottom() + 1, qRound(baseline) - shift) << shift << text;
            EXPECT_GE(drawn.top(), qRound(top)) << shift << text;
            EXPECT_LE(drawn.bottom() + 1, qRound(top + line.height())) << shift << text;
        }
    }
}

// Selecting the line below a picture-only line leaves the picture whole.
TEST_F(PageImport, SelectionNeverPaintsOverAPictureOnlyLine) {
    // Replaces the fixture's request, so this test's pictures paint red instead of logging.
    Importer.SetPictureRequest(
        [](const std::string&, int, int) { return std::make_unique<TFilledGraphic>(); });
    Load("<img src=a width=16 height=16 vshift=-3><br>selected text");
    // Block -1 draws without any selection, and block 1 selects the text line below the picture.
    // Equal counts of 256 red pixels mean the highlight covers no part of the picture.
    const auto redPixels = [this](int block) {
        QImage image(200, 60, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        QPainter painter(&image);
        QAbstractTextDocumentLayout::PaintContext context;
        if (block >= 0) {
            QAbstractTextDocumentLayout::Selection selection;
            selection.cursor = QTextCursor(Document.findBlockByNumber(block));
            selection.cursor.select(QTextCursor::BlockUnderCursor);
            selection.format.setBackground(Qt::blue);
            selection.format.setForeground(Qt::white);
            context.selections << selection;
        }
        Document.documentLayout()->draw(&painter, context);
        painter.end();
        int count = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                count += image.pixel(x, y) == qRgb(255, 0, 0);
        return count;
    };
    EXPECT_EQ(redPixels(-1), 16 * 16);
    EXPECT_EQ(redPixels(1), 16 * 16);
}

TEST_F(PageImport, EachLoadStartsFromAnEmptyDocument) {
    // The old page's single picture is destroyed, its link target is dropped, and its unclosed
    // bold does not carry into the new page.
    Load("<a href=a>old</a><img src=x><b>bold");
    Load("new");
    EXPECT_EQ(Blocks(), std::vector<QString>{"new"});
    EXPECT_EQ(Log.Destroyed, 1);
    EXPECT_EQ(Importer.LinkTarget(0), nullptr);
    EXPECT_FALSE(FormatOf("new").font().bold());
}

TEST_F(PageImport, AppearanceIsTimesTwelveBlackAndPreIsCourierTen) {
    // Pre keeps its spaces, and \r\n breaks the line only once. After the closing tag the size
    // returns to 12 points.
    Load("text<pre>a  b\r\n  c</pre>after");
    const QTextCharFormat text = FormatOf("text");
    EXPECT_EQ(text.fontFamilies().toStringList(), QStringList{"Times New Roman"});
    EXPECT_EQ(text.fontPointSize(), 12);
    EXPECT_EQ(text.foreground().color(), QColor(Qt::black));
    EXPECT_EQ(Document.defaultFont().family(), "Times New Roman");
    const QTextCharFormat pre = FormatOf("a  b");
    EXPECT_EQ(pre.fontFamilies().toStringList(), QStringList{"Courier New"});
    EXPECT_EQ(pre.fontPointSize(), 10);
    EXPECT_EQ(Blocks(), (std::vector<QString>{"text", "a  b", "  c", "after"}));
    EXPECT_EQ(FormatOf("after").fontPointSize(), 12);
}

TEST_F(PageImport, MarkupBeyondTheCardFragmentsRendersReasonably) {
    // A font face list keeps only its first family. Size +2 gives 18 points, list items get a
    // bullet or a number, and table cells are joined by tabs with an empty block after the table.
    Load("<h1>Head</h1><font face=\"Arial,sans\" size=+2 color=red>big</font>small"
         "<center>mid</center><ul><li>one<li>two</ul><ol><li>first</ol>"
         "<table><tr><td>c1<td>c2</tr></table>");
    EXPECT_TRUE(FormatOf("Head").font().bold());
    EXPECT_GT(FormatOf("Head").fontPointSize(), 12);
    const QTextCharFormat big = FormatOf("big");
    EXPECT_EQ(big.fontFamilies().toStringList(), QStringList{"Arial"});
    EXPECT_EQ(big.fontPointSize(), 18);
    EXPECT_EQ(big.foreground().color(), QColor(Qt::red));
    EXPECT_EQ(FormatOf("small").fontPointSize(), 12);
    EXPECT_EQ(BlockOf("mid").alignment(), Qt::AlignHCenter);
    EXPECT_EQ(Blocks(), (std::vector<QString>{"Head", "bigsmall", "mid", "\u2022 one", "\u2022 two",
                                              "1. first", "c1\tc2", ""}));
}

// Found by fuzzing: a relative size at the end of the int range overflowed.
TEST_F(PageImport, FontSizesBeyondTheIntegerRangeClampToTheScale) {
    // Results clamp to the ends of the scale, 36 and 8 points. A number too big to read at all,
    // like +99999999999, leaves the default 12.
    const std::pair<const char*, qreal> cases[] = {{"+2147483647", 36}, {"--2147483648", 36},
                                                   {"-+2147483647", 8}, {"2147483647", 36},
                                                   {"-2147483648", 12}, {"+99999999999", 12}};
    for (const auto& [size, points] : cases) {
        Load("<font size=" + std::string(size) + ">sized</font>");
        EXPECT_EQ(FormatOf("sized").fontPointSize(), points) << size;
    }
}

TEST_F(PageImport, FailingPictureRequestKeepsWhatWasRendered) {
    // The exception passes out of Load. What came before the picture stays in the document, and
    // nothing after it is added.
    Importer.SetPictureRequest([](const std::string&, int, int) -> std::unique_ptr<TGraphic> {
        throw Exception("Unsupported image format: x.tif");
    });
    EXPECT_THROW(Load("before<img src=x.tif>after"), Exception);
    EXPECT_EQ(Blocks(), std::vector<QString>{"before"});
}

TEST_F(PageImport, HostileInputRendersWithoutRecursionOrQuadraticWork) {
    // Ten thousand levels of every nesting tag must load without deep recursion, and the innermost
    // text still carries the link. A megabyte of broken tags and entities, a megabyte of < and a
    // megabyte of & must also finish. The ampersands come out unchanged except for inserted word
    // breaks.
    const int depth = 10000;
    std::string nested;
    for (int i = 0; i < depth; ++i)
        nested += "<div align=center><font size=+1><b><a href=x><p><ul><li>";
    nested += "deep";
    for (int i = 0; i < depth; ++i)
        nested += "</li></ul></p></a></b></font></div>";
    Load(nested);
    EXPECT_EQ(FormatOf("deep").anchorHref(), "0");

    std::string megabyte;
    while (megabyte.size() < (1u << 20))
        megabyte += "<a x='<b <i &amp &#99999999; <img src=\" width=q>{x}<br>";
    Load(megabyte);
    EXPECT_GT(Document.blockCount(), 10000);

    Load(std::string(1 << 20, '<') + "b>x");
    EXPECT_EQ(Document.blockCount(), 1);
    Load(std::string(1 << 20, '&'));
    const QString text = Document.toPlainText();
    EXPECT_EQ(QString(text).remove(QChar(PageWordBreak)), QString(1 << 20, '&'));
}

// The layout searches a line's break up to the word's end: a megabyte without a space took a
// minute and a half in the window.
TEST_F(PageImport, LongWordsMayBreakEvery256CharactersAndCopyWhole) {
    // A break goes after every 256 characters of one word, only when more of the word follows. A
    // space or a br starts the count again, but a change of style does not. So 1000 w's split as
    // 256, 256, 256 and 232, the v's run on into the b's and p's, and the final 256 n's get no
    // break.
    Load(std::string(1000, 'w') + " " + std::string(256, 'v') + "<b>" + std::string(100, 'b') +
         "</b>" + std::string(300, 'p') + "<br>" + std::string(256, 'n'));
    const QStringList parts = Document.toPlainText().split(QChar(PageWordBreak));
    const QStringList expected = {QString(256, 'w'),
                                  QString(256, 'w'),
                                  QString(256, 'w'),
                                  QString(232, 'w') + " " + QString(256, 'v'),
                                  QString(100, 'b') + QString(156, 'p'),
                                  QString(144, 'p') + "\n" + QString(256, 'n')};
    EXPECT_EQ(parts, expected);
    QTextCursor all(&Document);
    all.select(QTextCursor::Document);
    // The breaks exist only for layout, so text copied from a selection never contains them.
    EXPECT_FALSE(PageSelectionText(all).Plain.contains(QChar(PageWordBreak)));
}

} // namespace
