#pragma once
#include "app/CardList.h"

#include <string>
#include <vector>

// Distinct stand-ins for cards: the card list only keeps and compares the pointers.
inline const TDataItem* Card(int n) {
    static char tokens[64];
    return reinterpret_cast<const TDataItem*>(&tokens[n]);
}

// A sorted card list of `names`, the card of each its position in `names`.
inline TCardList SortedList(const std::vector<std::string>& names) {
    TCardList list;
    list.Reserve(static_cast<int>(names.size()));
    for (size_t i = 0; i < names.size(); ++i)
        list.Add(names[i], Card(static_cast<int>(i)));
    list.Sort();
    return list;
}
