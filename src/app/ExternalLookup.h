#pragma once
#include "app/ClipboardLookup.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <memory>
#include <string>

class QWidget;
class TGlobalHotKeys;
class TSingleInstance;
struct TSettings;

// The text a lookup takes from another program: without the leading and trailing characters
// of code 32 or less that a selection often carries ("Moor Hound   \n" from a terminal line).
QString LookUpText(const QString& text);

// Looking a card up from another program: the open and search hotkeys, the double copy that the
// clipboard watcher sees, and the commands of later starts of the program. Each way ends in
// OpenRequested, LookUpRequested or both, in this order, with the text read once and trimmed
// by LookUpText; the main window opens itself and looks the text up.
class TExternalLookup : public QObject {
    Q_OBJECT
public:
    // `mainWindow`: the window that is opened. While it is in front, a lookup neither copies
    // nor opens. `clock` tells the time of a copy.
    explicit TExternalLookup(QWidget* mainWindow, TDoubleCopy::TClock clock = TickCount);
    // Unregisters the search hotkey, then the open hotkey.
    ~TExternalLookup() override;

    // Registers the open and search hotkeys of `settings` (a shortcut that names no key, or a
    // bare key without Ctrl or Alt, unregisters its hotkey) and switches the clipboard watcher
    // on or off.
    void ApplySettings(const TSettings& settings);
    // Answers the commands of later starts that `instance` hears: "open" as the open hotkey,
    // "search" as the search hotkey, "lookup" as LookUpFromOtherStart.
    void ServeOtherStarts(TSingleInstance& instance);

    // A global hotkey was pressed. HotKeyOpen opens the main window. HotKeySearch, unless the
    // main window is in front, copies the selection of the program in front and opens the
    // window; then it looks the clipboard's text up. On Wayland, where nothing can be copied
    // from another program, it opens the window and, once that has the focus, looks up the
    // primary selection, else the clipboard. Other identifiers do nothing.
    void WMHotKey(int id);
    // A later start read `text` itself (Wayland's "-search"): opens the main window, raised
    // with the start's activation `token` when it has one, and looks the text up.
    void LookUpFromOtherStart(const QString& text, const QByteArray& token);
    // The clipboard changed while the watcher is on; `ctrlHeld` tells whether Ctrl was held at
    // that moment. The second of two equal copies within 500 ms is looked up; made in another
    // program, it opens the main window first.
    void ClipboardMonitorChange(bool ctrlHeld);

    TClipboardMonitor* ClipboardMonitor = nullptr;

signals:
    void OpenRequested();
    void LookUpRequested(const QString& text);

private:
    void RegisterHotKey(int id, const std::string& shortCutText);
    bool MainWindowInFront() const;
    void LookUpOnceInFront();

    QWidget* FMainWindow;
    std::unique_ptr<TGlobalHotKeys> FHotKeys;
    // The bare-key shortcut texts of the open and the search hotkey said already.
    std::string FToldBareKey[2];
    // The last qualifying copy, to tell a double copy.
    TDoubleCopy FDoubleCopy;
};
