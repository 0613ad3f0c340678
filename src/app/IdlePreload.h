#pragma once
#include <QObject>
#include <memory>

class TMainForm;

// After a start with "/auto" the main window stays hidden and the database unread until the
// first Open. The idle preload reads it a few seconds after the start, on a thread of its own
// at idle priority (data/Data.h, PreloadDatabase), and then fills the hidden window's list,
// so that the first lookup after login is as fast as any later one. A lookup that comes first
// reads the database itself, as without the preload.
class TIdlePreload : public QObject {
    Q_OBJECT
public:
    // Starts the wait; the preload belongs to `form`.
    TIdlePreload(TMainForm& form, int delayMilliseconds);
    ~TIdlePreload() override;

    // How long after the start the reading begins: long enough for the login's own programs
    // to have started. LOREWICK_PRELOAD_DELAY_MS overrides it; the benchmarks set it, and then
    // the program also prints "preloaded" once the list is filled.
    static int DefaultDelayMilliseconds();

private:
    struct TReceiver;
    void Begin();
    void Finish();

    TMainForm& FForm;
    // Where the reading thread reports its end; cleared when this object goes, so a late end
    // reports to nobody.
    std::shared_ptr<TReceiver> FReceiver;
};
