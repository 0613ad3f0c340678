#pragma once
#include <string>

class TDataItem;

// A card's page as text, without a window: what a card window loads, and what "-print", the
// idle preload, the benchmarks and the fuzz targets read.

// The composed page text of a card (empty for null): every section of its records joined
// by rules, with the cost symbols turned into picture tags.
std::string ComposePageText(const TDataItem* item);
// The page as plain text: each section, with a line of dashes for the rule between them.
std::string PagePlainText(const TDataItem* item);
