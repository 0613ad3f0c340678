/*
 * Runs TCardListModel under Qt's QAbstractItemModelTester through a fill from the database, a sort
 * and a clear. The tester is set to report broken rules as warnings, a message handler collects
 * those warnings, and the test passes only if none arrive. A persistent index taken before sorting
 * must still point at the same card afterwards and must become invalid once the model is emptied.
 */
#include "app/CardListModel.h"
#include "data/Data.h"
#include "support/DataDir.h"
#include "support/TestPaths.h"

#include <QAbstractItemModelTester>
#include <gtest/gtest.h>

namespace {

// Qt's model tester reports every broken rule of the item model contract as a warning.
QStringList ModelTesterWarnings;

void CollectWarning(QtMsgType type, const QMessageLogContext&, const QString& message) {
    // Debug and info messages are dropped. Anything from a warning upward counts as a broken
    // contract rule.
    if (type != QtDebugMsg && type != QtInfoMsg)
        ModelTesterWarnings << message;
}

QStringList Rows(const TCardListModel& model) {
    QStringList rows;
    for (int row = 0; row < model.rowCount(); ++row)
        rows << model.index(row).data().toString();
    return rows;
}

} // namespace

TEST(CardListModel, KeepsTheItemModelContractThroughFillSortAndClear) {
    const TDataDir dataDir(FixturesDir + "app/Data/");
    LoadDatabase();

    ModelTesterWarnings.clear();
    // The inner block destroys the tester and the model before the previous handler is restored,
    // so warnings raised during teardown are collected too.
    const QtMessageHandler previous = qInstallMessageHandler(CollectWarning);
    {
        TCardListModel model;
        QAbstractItemModelTester tester(&model,
                                        QAbstractItemModelTester::FailureReportingMode::Warning);
        model.Fill(Database());
        // The first row is taken before sorting, so the sort must move this index along with its
        // card.
        const QPersistentModelIndex first = model.index(0);
        const QString firstName = first.data().toString();
        model.Sort();
        EXPECT_EQ(Rows(model), (QStringList{"Abandon", "Badger", "Bayou", "Bayou Lantern", "Cabal",
                                            "Mirewick Sage", "Zephyr Hound"}));
        EXPECT_EQ(first.data().toString(), firstName) << "a kept index follows its card";
        // Filling from null empties the model, which must invalidate every persistent index.
        model.Fill(nullptr);
        EXPECT_EQ(model.rowCount(), 0);
        EXPECT_FALSE(first.isValid());
    }
    qInstallMessageHandler(previous);
    EXPECT_TRUE(ModelTesterWarnings.isEmpty()) << ModelTesterWarnings.join('\n').toStdString();
}
