#include "app/IdlePreload.h"

#include "app/Main.h"
#include "data/Data.h"
#include "view/CardWindows.h"

#include <QTimer>
#include <cstdio>
#include <mutex>

struct TIdlePreload::TReceiver {
    std::mutex Lock;
    TIdlePreload* Preload = nullptr;
};

TIdlePreload::TIdlePreload(TMainForm& form, int delayMilliseconds)
    : QObject(&form), FForm(form), FReceiver(std::make_shared<TReceiver>()) {
    FReceiver->Preload = this;
    QTimer::singleShot(delayMilliseconds, this, &TIdlePreload::Begin);
}

TIdlePreload::~TIdlePreload() {
    const std::lock_guard lock(FReceiver->Lock);
    FReceiver->Preload = nullptr;
}

int TIdlePreload::DefaultDelayMilliseconds() {
    bool given = false;
    const int delay = qEnvironmentVariableIntValue("LOREWICK_PRELOAD_DELAY_MS", &given);
    return given && delay >= 0 ? delay : 3000;
}

void TIdlePreload::Begin() {
    if (Database()) // an Open came first
        return;
    PreloadDatabase([receiver = FReceiver] {
        const std::lock_guard lock(receiver->Lock);
        if (receiver->Preload)
            QMetaObject::invokeMethod(receiver->Preload, &TIdlePreload::Finish,
                                      Qt::QueuedConnection);
    });
}

// On the main thread: the window takes the database over and fills its list, as at an Open.
void TIdlePreload::Finish() {
    if (!Database())
        FForm.FillList();
    // The first show of the window and of a card page loads fonts, the style's drawing and the
    // HTML layout: done here once, hidden, so that the first lookup finds them ready.
    FForm.PrepareFirstShow();
    if (const TDataItem* item = FForm.CurrentItem())
        FForm.CardWindows().Rehearse(*item);
    // For the benchmarks, which set the delay: say when the list is ready.
    if (qEnvironmentVariableIsSet("LOREWICK_PRELOAD_DELAY_MS")) {
        std::fputs("preloaded\n", stdout);
        std::fflush(stdout);
    }
}
