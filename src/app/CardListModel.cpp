/*
 * Shows a TCardList as a flat list model: rows have no children, and only the display role gives
 * text, converted when asked.
 */
#include "app/CardListModel.h"

#include "common/Win1252.h"

#include <QScopeGuard>

int TCardListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : FCards.Count();
}

QVariant TCardListModel::data(const QModelIndex& index, int role) const {
    if (role != Qt::DisplayRole || !index.isValid() || index.row() >= FCards.Count())
        return {};
    return AnsiToQString(FCards.Row(index.row()).Text);
}

void TCardListModel::Fill(const TDatabase* database) {
    beginResetModel();
    // The guard ends the reset even if filling throws, so begin and end stay paired.
    const auto endReset = qScopeGuard([this] { endResetModel(); });
    if (database)
        FCards.Fill(*database);
    else
        FCards.Clear();
}

void TCardListModel::Sort() {
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    const std::vector<int> moved = FCards.Sort();
    const QModelIndexList before = persistentIndexList();
    QModelIndexList after;
    after.reserve(before.size());
    for (const QModelIndex& index : before)
        after.append(index.isValid() ? createIndex(moved[index.row()], 0) : index);
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}
