/*
 * Keeps a text on one line and gets it back: escaping doubles each backslash and writes line
 * feeds, carriage returns and, when asked, tabs as two-character escapes, and unescaping reverses
 * each pair.
 */
#include "common/LineEscapes.h"

std::string EscapeLineText(std::string_view text, bool tabs) {
    std::string escaped;
    escaped.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '\\':
            escaped += "\\\\";
            break;
        case '\n':
            escaped += "\\n";
            break;
        case '\r':
            escaped += "\\r";
            break;
        case '\t':
            // With tabs false a tab stays literal, and UnescapeLineText passes a literal tab
            // through, so that text still comes back unchanged.
            escaped += tabs ? "\\t" : "\t";
            break;
        default:
            escaped += c;
        }
    }
    return escaped;
}

bool UnescapeLineText(std::string_view escaped, std::string& text) {
    text.clear();
    text.reserve(escaped.size());
    for (size_t i = 0; i < escaped.size(); ++i) {
        if (escaped[i] != '\\') {
            text += escaped[i];
            continue;
        }
        // A backslash as the last byte has nothing to pair with, so "a\" fails.
        if (++i == escaped.size())
            return false;
        switch (escaped[i]) {
        case '\\':
            text += '\\';
            break;
        case 'n':
            text += '\n';
            break;
        case 'r':
            text += '\r';
            break;
        case 't':
            text += '\t';
            break;
        default:
            return false;
        }
    }
    return true;
}
