#include "app/ExternalLookup.h"
#include "app/ShortCuts.h"

#include "data/Data.h"
#include "platform/GlobalHotKeys.h"
#include "platform/SingleInstance.h"

#include <QApplication>
#include <QClipboard>
#include <QWidget>

namespace {

QString ClipboardText() {
    return QGuiApplication::clipboard()->text();
}

// The copy step of the search hotkey. On X11 the text selected in the program in front is the
// PRIMARY selection; without one the clipboard keeps its earlier text, as with a program that
// does not answer a copy command.
void CopySelectionToClipboard() {
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard->supportsSelection())
        return;
    const QString selected = clipboard->text(QClipboard::Selection);
    if (!selected.isEmpty())
        clipboard->setText(selected);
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
    : QObject(mainWindow), FMainWindow(mainWindow), FHotKeys(CreateGlobalHotKeys()),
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
// without effect.
void TExternalLookup::RegisterHotKey(int id, const std::string& shortCutText) {
    const TShortCut shortCut = TextToShortCut(shortCutText);
    if (shortCut == 0) {
        FHotKeys->Unregister(id);
        return;
    }
    const TShortCutKey key = SplitShortCut(shortCut);
    FHotKeys->Register(id, HotKeyModifiers(key), key.KeyCode);
}

void TExternalLookup::ServeOtherStarts(TSingleInstance& instance) {
    connect(&instance, &TSingleInstance::OpenRequested, this, [this] { WMHotKey(HotKeyOpen); });
    connect(&instance, &TSingleInstance::SearchRequested, this, [this] { WMHotKey(HotKeySearch); });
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
    if (!MainWindowInFront()) {
        CopySelectionToClipboard();
        emit OpenRequested();
    }
    emit LookUpRequested(LookUpText(ClipboardText()));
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
