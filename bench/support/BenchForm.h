#pragma once
#include "support/BenchData.h"

#include "app/Main.h"
#include "data/xLib.h"

#include <QApplication>
#include <utility>

// One main window for all benchmarks of a process, shown (offscreen) like at start, so its
// first show has loaded the benchmark's database and filled the list once. It goes before
// the application object does.
inline TMainForm*& BenchFormPointer() {
    static TMainForm* form = nullptr;
    return form;
}

inline TMainForm& BenchForm() {
    TMainForm*& form = BenchFormPointer();
    if (!form) {
        SetDataDir(BenchDataDir());
        form = new TMainForm();
        qAddPostRoutine([] { delete std::exchange(BenchFormPointer(), nullptr); });
        form->show();
        QApplication::processEvents();
    }
    return *form;
}
