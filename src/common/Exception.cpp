#include "common/Exception.h"

std::string DisplayText(std::string_view message) {
    std::string result;
    result.reserve(message.size());
    for (std::size_t i = 0; i < message.size(); ++i) {
        if (message[i] != '\r') {
            result += message[i];
            continue;
        }
        result += '\n';
        if (i + 1 < message.size() && message[i + 1] == '\n')
            ++i;
    }
    // A parse error without source text ends in two empty lines.
    while (!result.empty() && result.back() == '\n')
        result.pop_back();
    return result;
}
