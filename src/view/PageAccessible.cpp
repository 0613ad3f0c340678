/*
 * Exposes card pages to assistive technology. The factory gives each page view a TPageAccessible,
 * which maps document positions to the offsets of the text screen readers get, with rules and
 * pictures turned into their text and paragraph ends into line breaks. It also registers one
 * TPageLink interface per link. The map and the links are rebuilt lazily on the first query after
 * the document changes. Only after InstallPageAccessibility do pages get this interface; before
 * that, PageInterface finds none, and NotifyPageLinkFocus and AnnouncePage do nothing.
 */
#include "view/PageAccessible.h"
#include "view/PagePictures.h"
#include "view/PageText.h"
#include <QAccessibleWidget>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QPointer>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>
#include <QUrl>
#include <QWindow>
#include <algorithm>
#include <vector>

// The object an AT-SPI event names as its application, "(so)": bus name and object path.
struct TAtspiObjectReference {
    QString Service;
    QDBusObjectPath Path;
};
Q_DECLARE_METATYPE(TAtspiObjectReference)

QDBusArgument& operator<<(QDBusArgument& argument, const TAtspiObjectReference& reference) {
    // Written as a D-Bus structure with the bus name before the path, which gives the "(so)"
    // signature; the reading operator below keeps the same order.
    argument.beginStructure();
    argument << reference.Service << reference.Path;
    argument.endStructure();
    return argument;
}

// Needed because qDBusRegisterMetaType takes both directions, although only the writing one is
// sent.
const QDBusArgument& operator>>(const QDBusArgument& argument, TAtspiObjectReference& reference) {
    argument.beginStructure();
    argument >> reference.Service >> reference.Path;
    argument.endStructure();
    return argument;
}

namespace {

// The page's text as screen readers get it, and where each document position lies in it.
struct TPageTextMap {
    QString Text;
    std::vector<int> OffsetOfPosition; // one per document position
    std::vector<int> PositionOfOffset; // one per character of Text, and one past its end
};

// Maps one document position to the offset where `piece` starts, and each character of `piece`
// back to that position. Example: a picture at position 7 whose symbol text is three characters
// long, appended at offset 20, gives OffsetOfPosition[7] = 20 and PositionOfOffset[20..22] = 7.
void AppendMapped(TPageTextMap& map, const QString& piece, int position) {
    map.OffsetOfPosition[position] = int(map.Text.size());
    map.Text += piece;
    map.PositionOfOffset.insert(map.PositionOfOffset.end(), piece.size(), position);
}

// Example: one paragraph "ab" has 3 positions (a, b and the separator) and gives Text "ab",
// OffsetOfPosition [0,1,2] and PositionOfOffset [0,1,2], the last entry being added after the
// loop.
TPageTextMap MapPage(const QTextDocument& document) {
    TPageTextMap map;
    const int positions = document.characterCount();
    map.OffsetOfPosition.assign(std::max(positions, 1), 0);
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        if (IsPageRule(block))
            AppendMapped(map, PageRuleText(), block.position());
        else
            for (auto it = block.begin(); !it.atEnd(); ++it) {
                const QTextFragment fragment = it.fragment();
                const QTextCharFormat format = fragment.charFormat();
                // Each position of a picture fragment becomes the picture's symbol text.
                if (PagePicture(format)) {
                    for (int i = 0; i < fragment.length(); ++i)
                        AppendMapped(map, PageSymbolText(format), fragment.position() + i);
                    continue;
                }
                // Plain text maps one to one: each character keeps its own position and offset.
                const QString text = fragment.text();
                for (int i = 0; i < text.size(); ++i) {
                    map.OffsetOfPosition[fragment.position() + i] = int(map.Text.size()) + i;
                    map.PositionOfOffset.push_back(fragment.position() + i);
                }
                map.Text += text;
            }
        // The paragraph's end: a line break, or the document's end after the last paragraph.
        const int end = block.position() + block.length() - 1;
        // Between paragraphs the separator becomes "\n". After the last paragraph it maps to the
        // text's end but adds no character, so Text ends without a line break.
        if (block.next().isValid())
            AppendMapped(map, QStringLiteral("\n"), end);
        else if (end < positions)
            map.OffsetOfPosition[end] = int(map.Text.size());
    }
    // The entry one past the text's end: an offset equal to the text's length maps to the
    // document's last position.
    map.PositionOfOffset.push_back(std::max(positions - 1, 0));
    return map;
}

// Document positions [Start, End) and the link's address; equality lets Refresh tell whether the
// links changed.
struct TLinkRange {
    int Start = 0;
    int End = 0;
    QString Href;
    bool operator==(const TLinkRange&) const = default;
};

// The page's links in document order; a link is a run of fragments with one address.
std::vector<TLinkRange> PageLinks(const QTextDocument& document) {
    std::vector<TLinkRange> links;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QTextCharFormat format = fragment.charFormat();
            // An anchor without an address is no link.
            if (!format.isAnchor() || format.anchorHref().isEmpty())
                continue;
            const int start = fragment.position(), end = start + fragment.length();
            // A change of format inside a link splits it into fragments, which merge back here.
            // Two links to one address with other text between them stay apart.
            if (!links.empty() && links.back().End == start &&
                links.back().Href == format.anchorHref())
                links.back().End = end;
            else
                links.push_back({start, end, format.anchorHref()});
        }
    return links;
}

// The screen rectangle of the document positions [start, end) of `view` (their first line).
QRect PositionsRect(const QTextBrowser& view, int start, int end) {
    QTextCursor cursor(view.document());
    cursor.setPosition(start);
    const QRect first = view.cursorRect(cursor);
    cursor.setPosition(end);
    const QRect last = view.cursorRect(cursor);
    QRect rect = first;
    // The rectangle is widened to the end only when the end lies on the same line to its right; a
    // range that wraps keeps the first cursor's rectangle.
    if (last.top() == first.top() && last.left() > first.left())
        rect.setRight(last.left() - 1);
    // Translated to screen coordinates, in which accessibility rectangles are given.
    return rect.translated(view.viewport()->mapToGlobal(QPoint(0, 0)));
}

// One link of a page: not a widget of its own, so its interface is registered by the page's.
class TPageLink : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    TPageLink(QTextBrowser* view, TLinkRange range, QString name)
        : FView(view), FRange(std::move(range)), FName(std::move(name)) {}

    const TLinkRange& Range() const { return FRange; }

    bool isValid() const override { return !FView.isNull(); }
    // It has no object of its own, so it is known to Qt only by the id registerAccessibleInterface
    // gave it.
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return FView ? FView->window()->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override {
        return FView ? QAccessible::queryAccessibleInterface(FView) : nullptr;
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* focusChild() const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    // The name is the link's text as mapped, so a picture inside a link is read as its symbol
    // text.
    QString text(QAccessible::Text t) const override {
        return t == QAccessible::Name ? FName : QString();
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override {
        return FView ? PositionsRect(*FView, FRange.Start, FRange.End) : QRect();
    }
    QAccessible::Role role() const override { return QAccessible::Link; }
    QAccessible::State state() const override {
        QAccessible::State state;
        state.focusable = true;
        state.linked = true;
        state.readOnly = true;
        state.invisible = !FView || !FView->isVisible();
        // Focused only while the page has the keyboard focus and its selection covers exactly this
        // link, as when keyboard navigation moves to a link.
        state.focused = FView && FView->hasFocus() && Selected();
        return state;
    }
    void* interface_cast(QAccessible::InterfaceType type) override {
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this)
                                                    : nullptr;
    }

    QStringList actionNames() const override { return {pressAction()}; }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }
    // Follows the link as a click would.
    void doAction(const QString& name) override {
        if (FView && name == pressAction())
            emit FView->anchorClicked(QUrl(FRange.Href));
    }

    // Compares document positions, not text offsets; it needs a live view, which state and
    // NotifyPageLinkFocus check before calling it.
    bool Selected() const {
        const QTextCursor cursor = FView->textCursor();
        return cursor.selectionStart() == FRange.Start && cursor.selectionEnd() == FRange.End;
    }

private:
    QPointer<QTextBrowser> FView;
    TLinkRange FRange;
    QString FName;
};

// The card page: a read-only document named after its card, with its links as children.
class TPageAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    // The text and the links are worked out again only after the page changed.
    explicit TPageAccessible(QTextBrowser* view) : QAccessibleWidget(view, QAccessible::Document) {
        // A change only marks the page stale, so edits cost nothing here; the next query rebuilds
        // the map and links.
        FChanged = QObject::connect(view->document(), &QTextDocument::contentsChanged,
                                    [this] { FStale = true; });
    }
    // The connection captures this object, so it is cut before the object goes, and the link
    // interfaces are deleted with it.
    ~TPageAccessible() override {
        QObject::disconnect(FChanged);
        DropLinks();
    }

    QTextBrowser* View() const { return static_cast<QTextBrowser*>(object()); }

    const TPageTextMap& Map() const {
        Refresh();
        return FMap;
    }

    // The link interfaces, made again whenever the page's links change.
    const std::vector<QAccessible::Id>& Links() const {
        Refresh();
        return FLinks;
    }

    // Null for an index out of range.
    TPageLink* Link(int index) const {
        const auto& links = Links();
        if (index < 0 || index >= int(links.size()))
            return nullptr;
        return static_cast<TPageLink*>(QAccessible::accessibleInterface(links[index]));
    }

    // The widget holding the page carries the card's name (a window's title, or the caption
    // of the view inside the main window).
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name && View()->accessibleName().isEmpty() && View()->parentWidget())
            return View()->parentWidget()->windowTitle();
        return QAccessibleWidget::text(t);
    }
    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.readOnly = true;
        state.editable = false;
        state.multiLine = true;
        state.selectableText = true;
        state.focusable = true;
        return state;
    }
    int childCount() const override { return int(Links().size()); }
    QAccessibleInterface* child(int index) const override { return Link(index); }
    int indexOfChild(const QAccessibleInterface* child) const override {
        const auto& links = Links();
        for (int i = 0; i < int(links.size()); ++i)
            if (QAccessible::accessibleInterface(links[i]) == child)
                return i;
        return -1;
    }
    // `x` and `y` are screen coordinates, as the links' rectangles are.
    QAccessibleInterface* childAt(int x, int y) const override {
        for (int i = 0; i < childCount(); ++i)
            if (Link(i)->rect().contains(x, y))
                return Link(i);
        return nullptr;
    }
    QAccessibleInterface* focusChild() const override {
        for (int i = 0; i < childCount(); ++i)
            if (Link(i)->state().focused)
                return Link(i);
        return nullptr;
    }
    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    // --- text ---
    void selection(int index, int* start, int* end) const override {
        *start = *end = 0;
        // There is only one selection, index 0; any other index, or no selection, gives 0 to 0.
        const QTextCursor cursor = View()->textCursor();
        if (index != 0 || !cursor.hasSelection())
            return;
        // Document positions of the selection become offsets in the mapped text.
        const TPageTextMap& map = Map();
        *start = Offset(map, cursor.selectionStart());
        *end = Offset(map, cursor.selectionEnd());
    }
    int selectionCount() const override { return View()->textCursor().hasSelection() ? 1 : 0; }
    void addSelection(int start, int end) override { setSelection(0, start, end); }
    void removeSelection(int) override {
        QTextCursor cursor = View()->textCursor();
        cursor.clearSelection();
        View()->setTextCursor(cursor);
    }
    void setSelection(int, int start, int end) override {
        // Offsets become document positions, so an offset inside a picture's symbol text falls on
        // that picture's position.
        const TPageTextMap& map = Map();
        QTextCursor cursor(View()->document());
        cursor.setPosition(Position(map, start));
        cursor.setPosition(Position(map, end), QTextCursor::KeepAnchor);
        View()->setTextCursor(cursor);
    }
    int cursorPosition() const override { return Offset(Map(), View()->textCursor().position()); }
    void setCursorPosition(int offset) override {
        QTextCursor cursor(View()->document());
        cursor.setPosition(Position(Map(), offset));
        View()->setTextCursor(cursor);
    }
    // An end that is negative or past the text means the text's end, as AnnouncePage uses it with
    // -1; an empty or reversed range gives empty text.
    QString text(int start, int end) const override {
        const QString text = Map().Text;
        if (end < 0 || end > text.size())
            end = int(text.size());
        return start < 0 || start >= end ? QString() : text.mid(start, end - start);
    }
    int characterCount() const override { return int(Map().Text.size()); }
    QRect characterRect(int offset) const override {
        const TPageTextMap& map = Map();
        const int position = Position(map, offset);
        return PositionsRect(*View(), position, position + 1);
    }
    // -1 for a point outside the visible part of the page.
    int offsetAtPoint(const QPoint& point) const override {
        const QPoint inView = View()->viewport()->mapFromGlobal(point);
        if (!View()->viewport()->rect().contains(inView))
            return -1;
        return Offset(Map(), View()->cursorForPosition(inView).position());
    }
    // Scrolls only when the first character is out of view, by its distance from the viewport's
    // top, which brings it to the top. The end offset is ignored.
    void scrollToSubstring(int start, int) override {
        const QRect target = characterRect(start);
        const QPoint inView = View()->viewport()->mapFromGlobal(target.topLeft());
        if (!View()->viewport()->rect().contains(inView))
            View()->verticalScrollBar()->setValue(View()->verticalScrollBar()->value() +
                                                  inView.y());
    }
    // No attributes are reported: the whole text is one run without any.
    QString attributes(int offset, int* start, int* end) const override {
        *start = 0;
        *end = characterCount();
        Q_UNUSED(offset);
        return {};
    }

private:
    // A position outside the map gives the text's end.
    static int Offset(const TPageTextMap& map, int position) {
        if (position < 0 || position >= int(map.OffsetOfPosition.size()))
            return int(map.Text.size());
        return map.OffsetOfPosition[position];
    }
    // Clamped, so any offset maps; PositionOfOffset has an entry one past the end, so an offset
    // equal to the text's length is valid.
    static int Position(const TPageTextMap& map, int offset) {
        offset = std::clamp(offset, 0, int(map.Text.size()));
        return map.PositionOfOffset[offset];
    }
    // The map is rebuilt after each change, but the link interfaces are remade only when the
    // ranges differ, so assistive technologies keep the same link objects across changes that
    // leave the links alone.
    void Refresh() const {
        if (!FStale)
            return;
        FStale = false;
        FMap = MapPage(*View()->document());
        std::vector<TLinkRange> ranges = PageLinks(*View()->document());
        if (ranges == FLinkRanges)
            return;
        DropLinks();
        for (const TLinkRange& range : ranges) {
            // Link names are the mapped text between the range's ends.
            const int from = FMap.OffsetOfPosition[range.Start];
            const int to = FMap.OffsetOfPosition[range.End];
            FLinks.push_back(QAccessible::registerAccessibleInterface(
                new TPageLink(View(), range, FMap.Text.mid(from, to - from))));
        }
        FLinkRanges = std::move(ranges);
    }

    // Clearing the ranges as well makes the next differing Refresh register every link anew.
    void DropLinks() const {
        for (QAccessible::Id id : FLinks)
            QAccessible::deleteAccessibleInterface(id);
        FLinks.clear();
        FLinkRanges.clear();
    }

    QMetaObject::Connection FChanged;
    // Starts stale, so the first query builds the map.
    mutable bool FStale = true;
    mutable TPageTextMap FMap;
    mutable std::vector<TLinkRange> FLinkRanges;
    mutable std::vector<QAccessible::Id> FLinks;
};

// Matches the class names Qt passes to the factory. A null answer leaves the object to Qt's own
// interfaces.
QAccessibleInterface* PageAccessibility(const QString& className, QObject* object) {
    if (className == QLatin1String("TPageView"))
        return new TPageAccessible(static_cast<QTextBrowser*>(object));
    // Qt makes a plain widget a "filler" even when it is a window of its own.
    if (className == QLatin1String("TInfoForm") && static_cast<QWidget*>(object)->isWindow())
        return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Window);
    return nullptr;
}

// Null when the page's interface is not this file's own.
TPageAccessible* PageInterface(QTextBrowser& page) {
    return dynamic_cast<TPageAccessible*>(QAccessible::queryAccessibleInterface(&page));
}

// AT-SPI's announcement: the event an assistive technology speaks whatever has the focus.
// Qt 6.4 has no announcement of its own, so it is sent on the connection of Qt's bridge,
// from the page's object as the bridge names it.
constexpr int AtspiLivePolite = 1;
const QString BridgeConnection = QStringLiteral("a11y");
const QString BridgeObjectPrefix = QStringLiteral("/org/a11y/atspi/accessible/");

} // namespace

// The flag keeps the factory from being installed more than once.
void InstallPageAccessibility() {
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    QAccessible::installFactory(PageAccessibility);
}

// Raises a focus event for the one link the selection covers, if any, so a screen reader follows
// keyboard moves between links.
void NotifyPageLinkFocus(QTextBrowser& page) {
    TPageAccessible* accessible = PageInterface(page);
    if (!accessible)
        return;
    for (int i = 0; i < accessible->childCount(); ++i)
        if (TPageLink* link = accessible->Link(i); link->Selected()) {
            QAccessibleEvent focus(link, QAccessible::Focus);
            QAccessible::updateAccessibility(&focus);
            return;
        }
}

void AnnouncePage(QTextBrowser& page) {
    // Nothing is built while no assistive technology is listening.
    if (!QAccessible::isActive())
        return;
    // Refers to the bridge's connection by name; when it is not connected, nothing is sent.
    QDBusConnection bus(BridgeConnection);
    TPageAccessible* accessible = PageInterface(page);
    if (!bus.isConnected() || !accessible)
        return;
    // The whole mapped text, as text(0, -1) gives it.
    const QString text = accessible->text(0, -1).trimmed();
    QDBusMessage announcement = QDBusMessage::createSignal(
        BridgeObjectPrefix + QString::number(QAccessible::uniqueId(accessible)),
        QStringLiteral("org.a11y.atspi.Event.Object"), QStringLiteral("Announcement"));
    // Registered once, on the first announcement, before the structure is marshalled below.
    static const QMetaType registered = qDBusRegisterMetaType<TAtspiObjectReference>();
    Q_UNUSED(registered);
    const TAtspiObjectReference application{bus.baseService(),
                                            QDBusObjectPath(BridgeObjectPrefix + "root")};
    // The arguments follow an AT-SPI event: the detail string, the politeness and a second number,
    // the spoken text as a variant, and the application's reference.
    announcement << QString() << AtspiLivePolite << 0 << QVariant::fromValue(QDBusVariant(text))
                 << QVariant::fromValue(application);
    bus.send(announcement);
}
