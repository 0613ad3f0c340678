#pragma once
#include <string>

// "lorewick -find QUERY": prints the display name of every card the query (Windows-1252)
// finds, one a line, in the card list's order, as UTF-8. Returns the exit status: 0 cards
// found, 1 none (said on standard error, as is a data folder without cards), 2 the query
// cannot be read (its bad part named on standard error, before any card is loaded). Errors
// of the load raise.
int RunFindCommand(const std::string& query);
