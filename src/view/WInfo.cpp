#include "view/WInfo.h"
#include "common/Win1252.h"
#include "data/Data.h"
#include "view/CardNavigation.h"
#include "view/CardPage.h"
#include "view/CardPictures.h"
#include "view/CardWindows.h"
#include "view/PageAccessible.h"
#include "view/PageBound.h"
#include "view/PageImport.h"
#include "view/PageView.h"
#include <QAction>
#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextCursor>
#include <QToolBar>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QWindow>
#include <cmath>
#include <private/qwindow_p.h>
#include <qpa/qplatformwindow.h>

namespace {

constexpr int ToolDockHeight = 26;
constexpr int CardImageWidth = 195;
constexpr int CascadeTolerance = 2;
// How far a rounding at a fractional scale may put a frame beside the main window's edge.
constexpr int RoundingGapPixels = 2;

// The native window of a top-level widget once it exists, in the screen's device pixels.
QPlatformWindow* NativeWindow(const QWidget* widget) {
    const QWindow* window = widget ? widget->windowHandle() : nullptr;
    return window ? window->handle() : nullptr;
}

QPoint NativeFramePosition(const QPlatformWindow& native) {
    const QMargins frame = native.frameMargins();
    return native.geometry().topLeft() - QPoint(frame.left(), frame.top());
}

// The native geometry that puts a framed window's frame at `frameAt`. The window system reads
// a native geometry's position as the frame's when the window was last placed by its frame,
// as its client area's otherwise.
QRect NativeGeometryWithFrameAt(QWidget& widget, const QPlatformWindow& native, QPoint frameAt) {
    const QMargins frame = native.frameMargins();
    const bool byFrame = qt_window_private(widget.windowHandle())->positionPolicy ==
                         QWindowPrivate::WindowFrameInclusive;
    const QPoint position = byFrame ? frameAt : frameAt + QPoint(frame.left(), frame.top());
    return QRect(position, native.geometry().size());
}

// A link whose target has no card in the database (a section of the general rules, which the
// data does not hold) would lead nowhere without a sign: it is shown as plain text instead.
void UnlinkTargetsWithoutCard(QTextDocument& document, const TPageImporter& importer) {
    struct TRun {
        int Start;
        int End;
    };
    std::vector<TRun> dead; // collected first: changing formats merges the fragments
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QTextCharFormat format = fragment.charFormat();
            if (!format.isAnchor())
                continue;
            bool isNumber = false;
            const int jump = format.anchorHref().toInt(&isNumber);
            const std::string* target = isNumber ? importer.LinkTarget(jump) : nullptr;
            if (!target || !Database() || !Database()->FindItem(*target))
                dead.push_back({fragment.position(), fragment.position() + fragment.length()});
        }
    }
    QTextCursor cursor(&document);
    for (const TRun& run : dead) {
        QTextCharFormat plain;
        plain.setAnchor(false);
        plain.setAnchorHref(QString());
        plain.setFontUnderline(false);
        plain.setForeground(QColor(Qt::black));
        cursor.setPosition(run.Start);
        cursor.setPosition(run.End, QTextCursor::KeepAnchor);
        cursor.mergeCharFormat(plain);
    }
}

} // namespace

TInfoForm::TInfoForm(TCardWindows& windows, const std::string& id, QWidget* dock)
    : QWidget(dock, dock ? Qt::Widget
                         : Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                               Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      FWindows(windows), FKey(id) {
    InstallPageAccessibility();
    setObjectName("InfoForm");
    setAttribute(Qt::WA_DeleteOnClose);
    QFont windowFont("MS Sans Serif");
    windowFont.setPointSize(8);
    setFont(windowFont);
    resize(439, 434);

    FToolbar = new QToolBar(this);
    FToolbar->setObjectName("TBXToolbar1");
    FToolbar->setAccessibleName("Card tools");
    FToolbar->setFixedHeight(ToolDockHeight);
    FToolbar->setMovable(false);
    FToolbar->setFloatable(false);
    if (dock) {
        // Inside the main window there is no title bar: the strip names the card and closes it.
        FCaption = new QLabel(FToolbar);
        FCaption->setObjectName("Caption");
        FCaption->setContentsMargins(6, 0, 6, 0);
        FToolbar->addWidget(FCaption);
        auto* spacer = new QWidget(FToolbar);
        spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        FToolbar->addWidget(spacer);
        FToolbar->addAction("Close", this, &QWidget::close);
        dock->layout()->addWidget(this);
    }

    FRichView = new TPageView(this);
    FRichView->setObjectName("RichView");
    FRichView->setFrameShape(QFrame::NoFrame);
    FRichView->setReadOnly(true);
    FRichView->setOpenLinks(false);
    QFont pageFont("Times New Roman");
    pageFont.setPointSize(12);
    FRichView->setFont(pageFont);
    QPalette palette = FRichView->palette();
    palette.setColor(QPalette::Base, Qt::white);
    palette.setColor(QPalette::Text, Qt::black);
    FRichView->setPalette(palette);
    connect(FRichView, &QTextBrowser::anchorClicked, this, &TInfoForm::RichViewJump);

    FCardImage = new QLabel(this);
    FCardImage->setObjectName("CardImage");
    FCardImage->setFixedWidth(CardImageWidth);
    FCardImage->hide();

    auto* page = new QHBoxLayout;
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);
    page->addWidget(FRichView);
    page->addWidget(FCardImage);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(FToolbar);
    layout->addLayout(page);

    FImporter = std::make_unique<TPageImporter>(*FRichView->document());
    FImporter->SetPictureRequest(PictureNeeded);
    AddKeys();
    FNavigation = new TCardNavigation(*this, *FToolbar, *FRichView->viewport());
    FWindows.Register(*this);
}

// Esc and Ctrl+W close the card (a window, or the view inside the main window); the zoom
// keys and Ctrl+wheel zoom every page.
void TInfoForm::AddKeys() {
    const auto addKeys = [this](const QList<QKeySequence>& keys, auto handler) {
        auto* action = new QAction(this);
        action->setShortcuts(keys);
        action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        connect(action, &QAction::triggered, this, handler);
        addAction(action);
    };
    addKeys({Qt::Key_Escape, QKeySequence(Qt::CTRL | Qt::Key_W)}, [this] { close(); });
    // F6 goes back to the main window (which, inside it, has the key itself).
    if (!Docked())
        addKeys({Qt::Key_F6}, [this] {
            if (QWidget* main = FWindows.MainWindow()) {
                main->raise();
                main->activateWindow();
            }
        });
    addKeys({QKeySequence(Qt::CTRL | Qt::Key_Plus), QKeySequence(Qt::CTRL | Qt::Key_Equal)},
            [this] { FWindows.SetPageZoom(FWindows.PageZoom() + 1); });
    addKeys({QKeySequence(Qt::CTRL | Qt::Key_Minus)},
            [this] { FWindows.SetPageZoom(FWindows.PageZoom() - 1); });
    addKeys({QKeySequence(Qt::CTRL | Qt::Key_0)}, [this] { FWindows.SetPageZoom(0); });
    FRichView->viewport()->installEventFilter(this);
}

bool TInfoForm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == FRichView->viewport() && event->type() == QEvent::Wheel) {
        auto* wheel = static_cast<QWheelEvent*>(event);
        if (wheel->modifiers().testFlag(Qt::ControlModifier)) {
            const int delta = wheel->angleDelta().y();
            if (delta != 0)
                FWindows.SetPageZoom(FWindows.PageZoom() + (delta > 0 ? 1 : -1));
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Scales the composed page's text and pictures by the session's zoom.
void TInfoForm::ApplyZoom() {
    const int steps = FWindows.PageZoom();
    if (steps == 0)
        return;
    const qreal factor = 1 + steps / 10.0;
    QTextDocument* document = FRichView->document();
    struct TRun {
        int Start;
        int End;
        qreal PointSize;
    };
    std::vector<TRun> runs; // collected first: changing formats merges the fragments
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QTextCharFormat format = fragment.charFormat();
            if (format.objectType() == PageFormat::PictureObject)
                continue;
            const qreal size = format.hasProperty(QTextFormat::FontPointSize)
                                   ? format.fontPointSize()
                                   : document->defaultFont().pointSizeF();
            runs.push_back(
                {fragment.position(), fragment.position() + fragment.length(), size * factor});
        }
    }
    // Pictures are shared by every place that shows them: each is scaled once.
    if (TPictureStore* pictures = PictureStoreOf(*document))
        pictures->Scale(factor);
    QTextCursor cursor(document);
    for (const TRun& run : runs) {
        QTextCharFormat zoomed;
        zoomed.setFontPointSize(run.PointSize);
        cursor.setPosition(run.Start);
        cursor.setPosition(run.End, QTextCursor::KeepAnchor);
        cursor.mergeCharFormat(zoomed);
    }
    document->markContentsDirty(0, document->characterCount());
}

TInfoForm::~TInfoForm() {
    FWindows.Unregister(*this);
}

void TInfoForm::SetItem(const TDataItem* item) {
    FItem = item;
    ComposePage();
    FNavigation->Shown(item);
}

void TInfoForm::Rehearse(const TDataItem& item) {
    FItem = &item;
    ComposePage();
    grab();
    FItem = nullptr;
}

void TInfoForm::ComposePage() {
    FImporter->Load({});
    setWindowTitle(FItem ? AnsiToQString(FItem->DisplayName()) : QString());
    if (FCaption)
        FCaption->setText(windowTitle());
    if (FItem) {
        LoadCardPage(*FImporter, *FRichView->document(), ComposePageText(FItem));
        UnlinkTargetsWithoutCard(*FRichView->document(), *FImporter);
    }
    ApplyZoom();
    // The view's cursor followed the inserted page to its end, and a view scrolls to its
    // cursor when first shown: every page opens at its top instead.
    FRichView->moveCursor(QTextCursor::Start);
    FRichView->verticalScrollBar()->setValue(0);
    FRichView->viewport()->update();
}

// A key that another window holds raises the registry's error and changes nothing.
void TInfoForm::Rekey(const std::string& id) {
    TStringHashList<TInfoForm>& registry = FWindows.CardWindows();
    registry.Remove(FKey);
    try {
        registry.Add(id, this);
    } catch (...) {
        registry.Add(FKey, this);
        throw;
    }
    FKey = id;
}

void TInfoForm::ShowActive() {
    if (Docked()) {
        ShowDocked();
        FRichView->setFocus();
        return;
    }
    show();
    raise();
    activateWindow();
}

void TInfoForm::ShowInactive() {
    if (Docked())
        return ShowDocked(); // a part of the main window: the focus stays where it is
    QWidget* active = QApplication::activeWindow();
    if (!isVisible()) {
        setAttribute(Qt::WA_ShowWithoutActivating);
        show();
        SnapToMainWindow();
    }
    raise();
    if (QWidget* main = FWindows.MainWindow(); active && active == main) {
        main->raise();
        main->activateWindow();
    }
}

void TInfoForm::ShowDocked() {
    FWindows.OpenDock();
    show();
}

void TInfoForm::PlaceBesideMainWindow() {
    if (Docked())
        return;
    Place(FWindows.DockPosition());
    // A hidden window gets its move event only when shown; the test must not wait for it.
    DockingTest();
}

void TInfoForm::Place(QPoint position) {
    FPlacedAt = position;
    FSettledAt = position;
    // A hidden window is placed by the window manager only when it is shown.
    if (isVisible())
        FSettling.start();
    else
        FSettling.invalidate();
    move(position);
    // A shown window that the window manager has not framed yet is moved by its client area
    // (its frame then sits a title bar higher): its frame is placed as well. The move above
    // still gives the widget its position at once, for the docking test.
    if (NativeWindow(this) && NativeWindow(this)->frameMargins().isNull())
        windowHandle()->setFramePosition(position);
    SnapToMainWindow();
}

// At a fractional pixel ratio (and at 2 with a frame of odd width) the logical frames are
// rounded: the main window's right edge may lie between two logical pixels, and a logical
// position then puts the docked frame a device pixel off. Here the docked frame is moved in
// device pixels to the main window's frame edge as the window system has it.
// `within`: the most device pixels the frame may be off on either axis to be moved; a window
// farther off was put there by the window manager, which keeps it where it wants it.
void TInfoForm::SnapToMainWindow(int within) {
    QPlatformWindow* native = NativeWindow(this);
    const QPlatformWindow* main = NativeWindow(FWindows.MainWindow());
    if (!native || !main || !isVisible() || FPlacedAt != FWindows.DockPosition() ||
        !StillWherePlaced())
        return;
    const QRect mainClient = main->geometry();
    const QMargins mainFrame = main->frameMargins();
    const QPoint edge(mainClient.x() + mainClient.width() + mainFrame.right(),
                      mainClient.y() - mainFrame.top());
    const QPoint off = NativeFramePosition(*native) - edge;
    if (!off.isNull() && std::abs(off.x()) <= within && std::abs(off.y()) <= within)
        native->setGeometry(NativeGeometryWithFrameAt(*this, *native, edge));
}

bool TInfoForm::StillWherePlaced() const {
    return pos() == FSettledAt;
}

bool TInfoForm::Holds(QPoint candidate) const {
    const auto near = [candidate](QPoint taken) {
        return std::abs(taken.x() - candidate.x()) <= CascadeTolerance &&
               std::abs(taken.y() - candidate.y()) <= CascadeTolerance;
    };
    return near(pos()) || (StillWherePlaced() && near(FPlacedAt));
}

// The window manager places a window when it maps it: its answer may come only then.
void TInfoForm::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (StillWherePlaced())
        FSettling.start();
}

// While the window manager frames a window, Qt may report a passing position (at 150 % the
// frame's top margin taken from a position that did not have it yet) with a move or with a
// resize: either way it is the window manager's answer, not the user's move.
void TInfoForm::TakeWindowManagersAnswer() {
    if (!FSettling.isValid() || FSettling.elapsed() >= FWindows.PlacementSettleMs())
        return;
    FSettledAt = pos();
    // A window framed after it was shown got its frame only now, at a fractional scale maybe
    // a device pixel beside the main window's: that gap is closed. At a whole scale a place
    // off the edge is the window manager's own.
    const qreal ratio = devicePixelRatioF();
    if (ratio != std::floor(ratio))
        SnapToMainWindow(RoundingGapPixels);
}

void TInfoForm::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    TakeWindowManagersAnswer();
    DockingTest();
}

void TInfoForm::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    TakeWindowManagersAnswer();
    DockingTest();
}

void TInfoForm::RichViewJump(const QUrl& link) {
    bool isNumber = false;
    const int jump = link.toString().toInt(&isNumber);
    const std::string* target = isNumber ? FImporter->LinkTarget(jump) : nullptr;
    if (target && FNavigation->FollowHere(*target))
        return;
    if (target)
        emit LinkClicked(*target);
}

// The reusable window keeps its role while its frame sits at the dock position, or where the
// window manager kept it when the program docked it (off the screen's edge, say): only the
// user moving it ends the role.
void TInfoForm::DockingTest() {
    if (FWindows.FReusable != this || Docked())
        return;
    const QPoint dock = FWindows.DockPosition();
    if (pos() == dock || (FPlacedAt == dock && StillWherePlaced()))
        FWindows.FWidth = std::max(FWindows.MainSize().width(), width());
    else
        FWindows.FReusable = nullptr;
}
