#pragma once
#include <string>
#include <string_view>

// Backslash escapes that keep a text on one line of a text file, for the settings file and
// the card lists: a backslash, a line feed and a carriage return as "\\", "\n" and "\r", and,
// where the line's fields are separated by tabs, a tab as "\t".
std::string EscapeLineText(std::string_view text, bool tabs);
// The text again; false on an unknown escape or a lone backslash at the end.
bool UnescapeLineText(std::string_view escaped, std::string& text);
