#include "view/PageBuilder.h"
#include "common/Win1252.h"
#include "view/PagePictures.h"
#include "view/PageTokens.h"
#include <QColor>
#include <QTextCursor>
#include <QTextDocument>
#include <algorithm>
#include <array>
#include <charconv>
#include <optional>
#include <unordered_map>

namespace {

const QString BodyFont = QStringLiteral("Times New Roman");
constexpr qreal BodyFontSize = 12;
const QString FixedFont = QStringLiteral("Courier New");
constexpr qreal FixedFontSize = 10;
constexpr int MaxWordLength = 256;

// The most pixels a picture's side or shift may take on the page.
constexpr int MaxPictureExtent = 4096;

enum class TTag {
    Bold,
    Italic,
    Underline,
    Strike,
    Br,
    P,
    Div,
    Hr,
    A,
    Img,
    Font,
    Center,
    Heading,
    Ul,
    Ol,
    Li,
    Table,
    Tr,
    Cell,
    Pre
};

std::optional<TTag> TagOf(const std::string& name) {
    static const std::unordered_map<std::string, TTag> tags = {
        {"b", TTag::Bold},     {"strong", TTag::Bold},   {"i", TTag::Italic},
        {"em", TTag::Italic},  {"u", TTag::Underline},   {"strike", TTag::Strike},
        {"br", TTag::Br},      {"p", TTag::P},           {"div", TTag::Div},
        {"hr", TTag::Hr},      {"a", TTag::A},           {"img", TTag::Img},
        {"font", TTag::Font},  {"center", TTag::Center}, {"h1", TTag::Heading},
        {"h2", TTag::Heading}, {"h3", TTag::Heading},    {"h4", TTag::Heading},
        {"h5", TTag::Heading}, {"h6", TTag::Heading},    {"ul", TTag::Ul},
        {"ol", TTag::Ol},      {"li", TTag::Li},         {"table", TTag::Table},
        {"tr", TTag::Tr},      {"td", TTag::Cell},       {"th", TTag::Cell},
        {"pre", TTag::Pre}};
    const auto found = tags.find(name);
    if (found == tags.end())
        return std::nullopt;
    return found->second;
}

// 1 to 6 for "h1" to "h6".
int HeadingLevel(const std::string& name) {
    return name[1] - '0';
}

bool IsCollapsedSpace(QChar c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Whole-number attribute values; anything else (empty, a unit, overflow) is not a number.
std::optional<int> DecimalValue(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t' || text.front() == '\r' ||
                             text.front() == '\n' || text.front() == '\f'))
        text.remove_prefix(1);
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    int value = 0;
    const auto [last, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || last != text.data() + text.size())
        return std::nullopt;
    return value;
}

struct TTextStyle {
    bool Bold = false;
    bool Italic = false;
    bool Underline = false;
    bool Strike = false;
    bool Preformatted = false;
    QString Family = BodyFont;
    qreal PointSize = BodyFontSize;
    QColor Color = Qt::black;
};

// What a start tag changed, kept to be given back at its end tag.
struct TSaved {
    TTextStyle Style;
    Qt::Alignment Alignment;
};

// The start tags whose end tag gives something back each keep a stack of their own (the
// headings one per level), so an end tag finds its start tag in constant time however deep
// the nesting.
class TSavedStacks {
public:
    void Push(TTag tag, int level, TSaved saved) { FStacks[Index(tag, level)].push_back(saved); }

    std::optional<TSaved> Pop(TTag tag, int level) {
        std::vector<TSaved>& stack = FStacks[Index(tag, level)];
        if (stack.empty())
            return std::nullopt;
        TSaved saved = stack.back();
        stack.pop_back();
        return saved;
    }

private:
    static constexpr size_t HeadingLevels = 6;

    static size_t Index(TTag tag, int level) {
        switch (tag) {
        case TTag::P:
            return 0;
        case TTag::Div:
            return 1;
        case TTag::Center:
            return 2;
        case TTag::Font:
            return 3;
        case TTag::Pre:
            return 4;
        default: // TTag::Heading
            return 5 + size_t(std::clamp(level, 1, int(HeadingLevels)) - 1);
        }
    }

    std::array<std::vector<TSaved>, 5 + HeadingLevels> FStacks;
};

// "size" of "font": 1 to 7, or relative to 3 with a sign.
qreal FontSizeOf(std::string_view value, qreal current) {
    static constexpr qreal Points[] = {8, 10, 12, 14, 18, 24, 36};
    const bool relative = value.starts_with('+') || value.starts_with('-');
    const std::optional<int> number = DecimalValue(relative ? value.substr(1) : value);
    if (!number)
        return current;
    // Wide enough that a relative size at the ends of the int range cannot overflow.
    const qint64 size =
        relative ? 3 + (value[0] == '-' ? -qint64(*number) : qint64(*number)) : qint64(*number);
    return Points[std::clamp<qint64>(size, 1, 7) - 1];
}

std::optional<Qt::Alignment> AlignmentOf(const std::string* value) {
    if (!value)
        return std::nullopt;
    const std::string lower = AnsiLowerCase(*value);
    if (lower == "left")
        return Qt::AlignLeft;
    if (lower == "right")
        return Qt::AlignRight;
    if (lower == "center")
        return Qt::AlignHCenter;
    return std::nullopt;
}

// One build: takes the page's tokens in order and renders them through a cursor.
class TPageBuilder {
public:
    TPageBuilder(QTextDocument& document, TPictureStore& pictures, const TPictureRequest& request,
                 std::vector<std::string>& linkTargets)
        : FCursor(&document), FPictures(pictures), FRequest(request), FLinkTargets(linkTargets) {}

    void Run(std::string_view page) {
        QFont body(BodyFont);
        body.setPointSizeF(BodyFontSize);
        FCursor.document()->setDefaultFont(body);
        FCursor.setBlockFormat(BlockFormat());
        FCursor.setBlockCharFormat(CharFormat());
        TPageTokenizer tokens(page);
        TPageToken token;
        while (tokens.Next(token)) {
            if (token.Kind == TPageToken::TKind::Text) {
                Text(QString::fromUtf8(token.Text));
                continue;
            }
            const std::optional<TTag> tag = TagOf(token.Name);
            if (!tag)
                continue; // unknown tags are dropped, their text stays
            if (token.Kind == TPageToken::TKind::EndTag)
                EndTag(*tag, token);
            else
                StartTag(*tag, token);
        }
    }

private:
    void StartTag(TTag tag, const TPageToken& token) {
        switch (tag) {
        case TTag::Bold:
            FStyle.Bold = true;
            break;
        case TTag::Italic:
            FStyle.Italic = true;
            break;
        case TTag::Underline:
            FStyle.Underline = true;
            break;
        case TTag::Strike:
            FStyle.Strike = true;
            break;
        case TTag::Br:
            NewParagraph();
            break;
        case TTag::P:
            Save(tag);
            StartParagraph();
            if (const auto alignment = AlignmentOf(token.Attribute("align")))
                SetAlignment(*alignment);
            break;
        case TTag::Div:
            Save(tag);
            if (const auto alignment = AlignmentOf(token.Attribute("align")))
                SetAlignment(*alignment);
            break;
        case TTag::Center:
            Save(tag);
            StartParagraph();
            SetAlignment(Qt::AlignHCenter);
            break;
        case TTag::Hr:
            Rule();
            break;
        case TTag::A:
            Anchor(token);
            break;
        case TTag::Img:
            Picture(token);
            break;
        case TTag::Font:
            Font(token);
            break;
        case TTag::Heading:
            Heading(HeadingLevel(token.Name));
            break;
        case TTag::Ul:
        case TTag::Ol:
            FLists.push_back(tag == TTag::Ol ? 1 : 0);
            StartParagraph();
            break;
        case TTag::Li:
            ListItem();
            break;
        case TTag::Table:
        case TTag::Tr:
            StartParagraph();
            break;
        case TTag::Cell:
            if (!FBlockEmpty)
                Insert(QStringLiteral("\t"));
            break;
        case TTag::Pre:
            Save(tag);
            StartParagraph();
            FStyle.Preformatted = true;
            FStyle.Family = FixedFont;
            FStyle.PointSize = FixedFontSize;
            break;
        }
    }

    void EndTag(TTag tag, const TPageToken& token) {
        switch (tag) {
        case TTag::Bold:
            FStyle.Bold = false;
            break;
        case TTag::Italic:
            FStyle.Italic = false;
            break;
        case TTag::Underline:
            FStyle.Underline = false;
            break;
        case TTag::Strike:
            FStyle.Strike = false;
            break;
        case TTag::P:
        case TTag::Div:
            if (const auto saved = Restore(tag))
                SetAlignment(saved->Alignment);
            if (tag == TTag::Div)
                FDropSpace = true;
            break;
        case TTag::Center:
            if (const auto saved = Restore(tag))
                SetAlignment(saved->Alignment);
            StartParagraph();
            break;
        case TTag::A:
            EndLink();
            break;
        case TTag::Font:
            if (const auto saved = Restore(tag)) {
                FStyle.Family = saved->Style.Family;
                FStyle.PointSize = saved->Style.PointSize;
                FStyle.Color = saved->Style.Color;
            }
            break;
        case TTag::Heading:
            if (const auto saved = Restore(tag, HeadingLevel(token.Name))) {
                FStyle.Bold = saved->Style.Bold;
                FStyle.PointSize = saved->Style.PointSize;
                StartParagraph();
            }
            break;
        case TTag::Ul:
        case TTag::Ol:
            if (!FLists.empty())
                FLists.pop_back();
            StartParagraph();
            break;
        case TTag::Table:
        case TTag::Tr:
            StartParagraph();
            break;
        case TTag::Pre:
            if (const auto saved = Restore(tag)) {
                FStyle.Preformatted = saved->Style.Preformatted;
                FStyle.Family = saved->Style.Family;
                FStyle.PointSize = saved->Style.PointSize;
                StartParagraph();
            }
            break;
        default:
            break;
        }
    }

    void Save(TTag tag, int level = 0) { FSaved.Push(tag, level, {FStyle, FAlignment}); }

    std::optional<TSaved> Restore(TTag tag, int level = 0) { return FSaved.Pop(tag, level); }

    // Inside an open link another "a" is ignored together with its end tag.
    void Anchor(const TPageToken& token) {
        const std::string* href = token.Attribute("href");
        if (const std::string* name = token.Attribute("name"); name && !href)
            FPendingAnchors << QString::fromUtf8(*name);
        if (FLink) {
            ++FNestedAnchors;
        } else if (href) {
            FLink = int(FLinkTargets.size());
            FLinkTargets.push_back(Utf8ToAnsi(*href));
        }
    }

    // The link style replaced the text style, which the link never changed, so the style
    // from before the link is in force again.
    void EndLink() {
        if (FNestedAnchors > 0)
            --FNestedAnchors;
        else
            FLink.reset();
    }

    void Picture(const TPageToken& token) {
        if (!FRequest)
            return;
        const std::string* src = token.Attribute("src");
        const std::string* vshift = token.Attribute("vshift");
        const auto numberOf = [](const std::string* value) -> std::optional<int> {
            return value ? DecimalValue(*value) : std::nullopt;
        };
        const std::optional<int> width = numberOf(token.Attribute("width"));
        const std::optional<int> height = numberOf(token.Attribute("height"));
        const std::string source = src ? *src : std::string();
        // The same source at the same size is one picture, asked for once.
        const auto sizeText = [](std::optional<int> value) {
            return value ? std::to_string(*value) : std::string("-");
        };
        const std::string request = source + '\0' + sizeText(width) + '\0' + sizeText(height);
        std::optional<int> index = FPictures.Find(request);
        if (!index)
            index = FPictures.Keep(request, SizedPicture(source, width, height));
        if (*index < 0)
            return;
        const int shift = std::clamp(vshift ? DecimalValue(*vshift).value_or(0) : 0,
                                     -MaxPictureExtent, MaxPictureExtent);
        const QTextCharFormat format = TPictureStore::ObjectFormat(
            *index, ContentFormat(), QString::fromStdString(source), shift);
        FCursor.insertText(QString(QChar::ObjectReplacementCharacter), format);
        FBlockEmpty = false;
        FDropSpace = false;
        FWordLength = 0;
    }

    // The picture of the request with the tag's size, null when the request gives none.
    std::unique_ptr<TGraphic> SizedPicture(const std::string& source, std::optional<int> width,
                                           std::optional<int> height) {
        std::unique_ptr<TGraphic> graphic = FRequest(source, width.value_or(0), height.value_or(0));
        if (!graphic)
            return nullptr;
        // A negative size would give the layout a negative box: keep the picture's own.
        if (width && *width >= 0)
            graphic->SetWidth(*width);
        if (height && *height >= 0)
            graphic->SetHeight(*height);
        // A picture larger than any screen only makes the layout crawl: the longer side is
        // brought down to the bound, keeping the ratio.
        const int longer = std::max(graphic->GetWidth(), graphic->GetHeight());
        if (longer > MaxPictureExtent) {
            const auto scaled = [longer](int side) {
                return int(qint64(side) * MaxPictureExtent / longer);
            };
            graphic->SetWidth(scaled(graphic->GetWidth()));
            graphic->SetHeight(scaled(graphic->GetHeight()));
        }
        return graphic;
    }

    void Font(const TPageToken& token) {
        Save(TTag::Font);
        if (const std::string* face = token.Attribute("face"); face && !face->empty())
            FStyle.Family = QString::fromUtf8(face->substr(0, face->find(',')));
        if (const std::string* size = token.Attribute("size"))
            FStyle.PointSize = FontSizeOf(*size, FStyle.PointSize);
        if (const std::string* color = token.Attribute("color")) {
            const QColor named = QColor::fromString(QString::fromUtf8(*color));
            if (named.isValid())
                FStyle.Color = named;
        }
    }

    void Heading(int level) {
        static constexpr qreal Points[] = {24, 18, 14, 12, 10, 8};
        Save(TTag::Heading, level);
        StartParagraph();
        FStyle.Bold = true;
        FStyle.PointSize = Points[level - 1];
    }

    void ListItem() {
        StartParagraph();
        QTextBlockFormat format = FCursor.blockFormat();
        format.setIndent(int(FLists.size()));
        FCursor.setBlockFormat(format);
        if (!FLists.empty() && FLists.back() > 0)
            Insert(QString::number(FLists.back()++) + QStringLiteral(". "));
        else
            Insert(QStringLiteral("\u2022 "));
        FDropSpace = true;
    }

    void Text(const QString& text) {
        if (FStyle.Preformatted) {
            PreformattedText(text);
            return;
        }
        QString collapsed;
        collapsed.reserve(text.size());
        for (const QChar c : text) {
            if (!IsCollapsedSpace(c))
                collapsed += c;
            else if (!(collapsed.isEmpty() ? FDropSpace : collapsed.back() == ' '))
                collapsed += ' ';
        }
        if (collapsed.isEmpty())
            return;
        Insert(collapsed);
        FDropSpace = collapsed.back() == ' ';
    }

    // Inside "pre" spaces stay and every line end starts a new paragraph.
    void PreformattedText(const QString& text) {
        qsizetype start = 0;
        for (qsizetype i = 0; i <= text.size(); ++i) {
            const bool lineEnd = i < text.size() && (text[i] == '\r' || text[i] == '\n');
            if (i < text.size() && !lineEnd)
                continue;
            if (i > start)
                Insert(text.mid(start, i - start));
            if (lineEnd) {
                if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                    ++i;
                NewParagraph();
            }
            start = i + 1;
        }
    }

    void Insert(const QString& text) {
        FCursor.insertText(BreakableText(text), ContentFormat());
        FBlockEmpty = false;
    }

    // The layout searches a line's break from its start to the word's end, so a line of a
    // long word costs the rest of the word and one unbroken word of a megabyte took minutes.
    // A word that grows beyond `MaxWordLength` gets a break opportunity (a zero-width space,
    // which copies leave out) after each of its stretches of that length.
    QString BreakableText(const QString& text) {
        QString breakable;
        for (const QChar c : text) {
            if (c.isSpace()) {
                FWordLength = 0;
            } else if (++FWordLength > MaxWordLength) {
                breakable += QChar(PageWordBreak);
                FWordLength = 1;
            }
            breakable += c;
        }
        return breakable;
    }

    QTextCharFormat CharFormat() {
        QTextCharFormat format;
        format.setFontFamilies({FStyle.Family});
        format.setFontPointSize(FStyle.PointSize);
        if (FLink) {
            format.setForeground(QColor(Qt::blue));
            format.setFontUnderline(true);
            format.setAnchor(true);
            format.setAnchorHref(QString::number(*FLink));
        } else {
            format.setForeground(FStyle.Color);
            format.setFontWeight(FStyle.Bold ? QFont::Bold : QFont::Normal);
            format.setFontItalic(FStyle.Italic);
            format.setFontUnderline(FStyle.Underline);
            format.setFontStrikeOut(FStyle.Strike);
        }
        return format;
    }

    // Named anchors mark the next character or picture.
    QTextCharFormat ContentFormat() {
        QTextCharFormat format = CharFormat();
        if (!FPendingAnchors.isEmpty()) {
            format.setAnchorNames(FPendingAnchors);
            FPendingAnchors.clear();
        }
        return format;
    }

    QTextBlockFormat BlockFormat() const {
        QTextBlockFormat format;
        format.setAlignment(FAlignment);
        return format;
    }

    // Ends the current line; what follows starts a new paragraph, also after an empty one.
    void NewParagraph() {
        FCursor.insertBlock(BlockFormat(), CharFormat());
        FWordLength = 0;
        FBlockEmpty = true;
        FDropSpace = true;
    }

    // Makes what follows start a paragraph, without leaving an empty one behind.
    void StartParagraph() {
        if (!FBlockEmpty)
            NewParagraph();
        FDropSpace = true;
    }

    void SetAlignment(Qt::Alignment alignment) {
        FAlignment = alignment;
        if (FBlockEmpty)
            FCursor.setBlockFormat(BlockFormat());
    }

    // A rule is an empty paragraph of its own that draws a line across the page.
    void Rule() {
        StartParagraph();
        QTextBlockFormat rule = BlockFormat();
        rule.setProperty(QTextFormat::BlockTrailingHorizontalRulerWidth,
                         QTextLength(QTextLength::PercentageLength, 100));
        FCursor.setBlockFormat(rule);
        FBlockEmpty = false;
        NewParagraph();
    }

    QTextCursor FCursor;
    TPictureStore& FPictures;
    const TPictureRequest& FRequest;
    std::vector<std::string>& FLinkTargets;

    TTextStyle FStyle;
    Qt::Alignment FAlignment = Qt::AlignLeft;
    std::optional<int> FLink;
    int FNestedAnchors = 0;
    QStringList FPendingAnchors;
    std::vector<int> FLists; // per open list: the next number, 0 for bullets
    TSavedStacks FSaved;
    bool FBlockEmpty = true;
    bool FDropSpace = true;
    int FWordLength = 0; // characters since the last place a line may break
};

} // namespace

void BuildPage(std::string_view page, QTextDocument& document, TPictureStore& pictures,
               const TPictureRequest& request, std::vector<std::string>& linkTargets) {
    TPageBuilder(document, pictures, request, linkTargets).Run(page);
}
