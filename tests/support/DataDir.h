#pragma once
#include "data/Data.h"
#include "data/xLib.h"

#include <string>

// The data folder of a test: `folder` (or the current one, left to the test to switch) with
// no database loaded while the object lives; afterwards the folder before it, and no database
// again, so the next load reads that folder rather than keeping the test's cards. Only while
// no window shows a card: forgetting the database destroys its entries.
class TDataDir {
public:
    TDataDir() : FPrevious(DataDir()) { ResetDatabaseForTesting(); }
    explicit TDataDir(const std::string& folder) : TDataDir() { SetDataDir(folder); }
    ~TDataDir() {
        ResetDatabaseForTesting();
        SetDataDir(FPrevious);
    }
    TDataDir(const TDataDir&) = delete;
    TDataDir& operator=(const TDataDir&) = delete;

private:
    std::string FPrevious;
};
