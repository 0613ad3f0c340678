// The find's readers on any bytes: a query is read or refused with a message that names its
// bad part, what reads as a whole query reads as a half-typed one too, and a query that reads
// runs; a fragment's text keeps each reminder inside it, in order.
#include "FuzzSupport.h"

#include "find/CardFields.h"
#include "find/CardText.h"
#include "find/Match.h"
#include "find/Query.h"

#include <vector>

namespace {

void CheckQuery(std::string_view text) {
    bool read = false;
    try {
        const TQueryNode query = ParseQuery(text);
        read = true;
        const TCardFields none({}, WorkDir() + "cards_index.xml");
        FUZZ_CHECK(MatchQuery(query, none).empty(), "cards found among none");
    } catch (const TQueryError& error) {
        FUZZ_CHECK(error.Message().starts_with("`") || error.Message() == "The query is empty.",
                   "a refusal that names no part of the query");
    }
    try {
        ParseQuery(text, true);
    } catch (const TQueryError&) {
        FUZZ_CHECK(!read, "a query that reads whole was refused half-typed");
    }
}

void CheckFragment(std::string_view html) {
    std::string text = "x"; // the text is appended to what stands there
    std::vector<TTextSpan> reminders;
    AppendFoldedText(html, text, &reminders);
    FUZZ_CHECK(text.starts_with("x"), "the text before was changed");
    std::uint32_t last = 1;
    for (const TTextSpan& span : reminders) {
        FUZZ_CHECK(span.Begin >= last && span.Begin <= span.End && span.End <= text.size(),
                   "a reminder outside the text or out of order");
        last = span.End;
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    StartQt(false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input = AsText(data, size);
    CheckQuery(input);
    CheckFragment(input);
    return 0;
}
