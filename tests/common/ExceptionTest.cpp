/*
 * Checks DisplayText: CR, CRLF and LF all become LF, and line breaks at the end are dropped while
 * breaks inside the text stay, even doubled ones. Empty text stays empty.
 */
#include "common/Exception.h"

#include <gtest/gtest.h>

TEST(DisplayText, LineBreaksOfAnyKindBecomeNewlinesAndNoneEndsTheText) {
    const std::pair<const char*, const char*> cases[] = {
        {"XML Parse Error (0x00000001): f [line 0 pos 0]\rFile was not found\r\r",
         "XML Parse Error (0x00000001): f [line 0 pos 0]\nFile was not found"},
        {"a]\rreason\r\r<cards", "a]\nreason\n\n<cards"},
        {"one\r\ntwo\nthree\r", "one\ntwo\nthree"},
        {"\xD0\x96\xD1\x83\xD0\xBA", "\xD0\x96\xD1\x83\xD0\xBA"},
        {"", ""},
    };
    for (const auto& [message, shown] : cases)
        EXPECT_EQ(DisplayText(message), shown) << message;
}
