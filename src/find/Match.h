#pragma once
#include "find/CardFields.h"
#include "find/Query.h"

#include <vector>

// The cards of `fields` that `query` finds, as their positions in the fields' order.
std::vector<int> MatchQuery(const TQueryNode& query, const TCardFields& fields);
