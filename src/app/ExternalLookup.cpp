#include "app/ExternalLookup.h"
#include "app/ShortCuts.h"

#include "common/ExtUtils.h"
#include "common/Win1252.h"
#include "data/Data.h"
#include "platform/GlobalHotKeys.h"
#include "platform/SelectionOwner.h"
#include "platform/SingleInstance.h"
#include "platform/WindowActivation.h"
#include "platform/WindowSystem.h"

#include <QApplication>
#include <QClipboard>
#include <QTimer>
#include <QWidget>
#include <QWindow>

namespace {

// How long the search shortcut waits, on Wayland, for the focus that lets it read selections.
const int FocusWaitMs = 1000;

QString ClipboardText() {
    return QGuiApplication::clipboard()->text();
}

// The copy step of the search hotkey. On X11 the text selected in the program in front is the
// PRIMARY selection, when that program owns it; a selection that a program in the background
// holds is not the user's. Without one the clipboard keeps its earlier text, as with a program
// that does not answer a copy command.
void CopySelectionToClipboard() {
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard->supportsSelection() || !PrimaryBelongsToActiveWindow())
        return;
    const QString selected = clipboard->text(QClipboard::Selection);
    if (!selected.isEmpty())
        clipboard->setText(selected);
}

// On Wayland the focused program's selection is the primary selection where the compositor
// has one, else the clipboard.
QString SelectionText() {
    QClipboard* clipboard = QGuiApplication::clipboard();
    const QString selected =
        clipboard->supportsSelection() ? clipboard->text(QClipboard::Selection) : QString();
    return selected.isEmpty() ? clipboard->text() : selected;
}

} // namespace

QString LookUpText(const QString& text) {
    const auto blank = [](QChar c) { return c.unicode() <= 32; };
    qsizetype first = 0;
    qsizetype end = text.size();
    while (first < end && blank(text[first]))
        ++first;
    while (end > first && blank(text[end - 1]))
        --end;
    return text.mid(first, end - first);
}

TExternalLookup::TExternalLookup(QWidget* mainWindow, TDoubleCopy::TClock clock)
    : QObject(mainWindow), FMainWindow(mainWindow),
      FHotKeys(CreateGlobalHotKeys({{HotKeyOpen, "open", "Open the Lorewick window"},
                                    {HotKeySearch, "search", "Look up the selected text"}})),
      FDoubleCopy(std::move(clock)) {
    connect(FHotKeys.get(), &TGlobalHotKeys::HotKeyPressed, this, &TExternalLookup::WMHotKey);
    ClipboardMonitor = new TClipboardMonitor(this);
    connect(ClipboardMonitor, &TClipboardMonitor::Change, this, [this] {
        ClipboardMonitorChange(
            QGuiApplication::queryKeyboardModifiers().testFlag(Qt::ControlModifier));
    });
}

TExternalLookup::~TExternalLookup() {
    FHotKeys->Unregister(HotKeySearch);
    FHotKeys->Unregister(HotKeyOpen);
}

void TExternalLookup::ApplySettings(const TSettings& settings) {
    RegisterHotKey(HotKeyOpen, settings.OpenShortCut);
    RegisterHotKey(HotKeySearch, settings.SearchShortCut);
    ClipboardMonitor->SetEnabled(settings.UseInsInsShortCut);
}

// Whether the grab succeeds is not examined: a combination that another program holds stays
// without effect. A bare key from an older settings file (Enter, a letter) is not taken from
// every other program: it registers nothing, which is said once for that text.
void TExternalLookup::RegisterHotKey(int id, const std::string& shortCutText) {
    const TShortCut shortCut = TextToShortCut(shortCutText);
    if (shortCut != 0 && !IsGlobalShortCut(shortCut)) {
        std::string& told = FToldBareKey[id == HotKeyOpen ? 0 : 1];
        if (told != shortCutText)
            Notice(QString("the %1 shortcut \"%2\" has neither Ctrl nor Alt and is not used; "
                           "choose another in Help > Preferences.")
                       .arg(id == HotKeyOpen ? "open" : "search", AnsiToQString(shortCutText)));
        told = shortCutText;
    }
    if (shortCut == 0 || !IsGlobalShortCut(shortCut)) {
        FHotKeys->Unregister(id);
        return;
    }
    const TShortCutKey key = SplitShortCut(shortCut);
    FHotKeys->Register(id, HotKeyModifiers(key), key.KeyCode);
}

void TExternalLookup::ServeOtherStarts(TSingleInstance& instance) {
    connect(&instance, &TSingleInstance::OpenRequested, this, [this] { WMHotKey(HotKeyOpen); });
    connect(&instance, &TSingleInstance::SearchRequested, this, [this] { WMHotKey(HotKeySearch); });
    connect(&instance, &TSingleInstance::LookUpRequested, this,
            &TExternalLookup::LookUpFromOtherStart);
}

bool TExternalLookup::MainWindowInFront() const {
    return QApplication::activeWindow() == FMainWindow;
}

void TExternalLookup::WMHotKey(int id) {
    if (id == HotKeyOpen) {
        emit OpenRequested();
        return;
    }
    if (id != HotKeySearch)
        return;
    // In front already, the window looks up what the clipboard holds, copying nothing.
    if (MainWindowInFront()) {
        emit LookUpRequested(LookUpText(ClipboardText()));
        return;
    }
    if (OnWayland()) {
        emit OpenRequested();
        LookUpOnceInFront();
        return;
    }
    CopySelectionToClipboard();
    emit OpenRequested();
    emit LookUpRequested(LookUpText(ClipboardText()));
}

// A Wayland client reads the selections only while it has the focus: the opened window waits
// for it (a bounded while; a compositor may keep it from a window it did not just map), then
// looks up what it can read. The running timer marks the wait as open.
void TExternalLookup::LookUpOnceInFront() {
    auto* limit = new QTimer(this);
    limit->setSingleShot(true);
    const auto lookUp = [this, limit] {
        limit->stop();
        limit->deleteLater();
        emit LookUpRequested(LookUpText(SelectionText()));
    };
    const auto lookUpInFront = [this, limit, lookUp] {
        if (limit->isActive() && MainWindowInFront())
            lookUp();
    };
    connect(limit, &QTimer::timeout, this, lookUp);
    // Queued: the application names its new active window only once the focus change is out.
    connect(qApp, &QGuiApplication::focusWindowChanged, limit, lookUpInFront, Qt::QueuedConnection);
    limit->start(FocusWaitMs);
    // The focus may have come with the opening already.
    QMetaObject::invokeMethod(limit, lookUpInFront, Qt::QueuedConnection);
}

void TExternalLookup::LookUpFromOtherStart(const QString& text, const QByteArray& token) {
    emit OpenRequested();
    // The other start had the focus and passes it on: the compositor may raise this window.
    ActivateWithToken(FMainWindow->windowHandle(), token);
    emit LookUpRequested(LookUpText(text));
}

void TExternalLookup::ClipboardMonitorChange(bool ctrlHeld) {
    // Read only when it can matter: the clipboard may hold megabytes.
    const QString text = ctrlHeld ? ClipboardText() : QString();
    if (!FDoubleCopy.Change(ctrlHeld, text))
        return;
    // Copied in another program: the main window comes to the front first, as for the search
    // hotkey, but nothing more is copied.
    if (!QApplication::activeWindow())
        emit OpenRequested();
    emit LookUpRequested(LookUpText(text));
}
