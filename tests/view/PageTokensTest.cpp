/*
 * Checks the page tokenizer by flattening each token it yields into one string and comparing that
 * list with a table of cases. The cases cover lower-cased tag and attribute names, quoting,
 * comments and skipped elements, and malformed tags left as text. They also cover Windows-1252
 * text arriving as UTF-8 with character references decoded.
 */
#include "view/PageTokens.h"
#include <gtest/gtest.h>

namespace {

// The tokens of a page, one text each: text as "'...'", tags as "<name a=v>" or "</name>".
std::vector<std::string> Tokens(std::string_view page) {
    std::vector<std::string> tokens;
    TPageTokenizer tokenizer(page);
    TPageToken token;
    // Next refills the same token on each call and returns false once the page is spent, so an
    // empty page gives an empty list.
    while (tokenizer.Next(token)) {
        if (token.Kind == TPageToken::TKind::Text) {
            tokens.push_back("'" + token.Text + "'");
            continue;
        }
        // A valueless attribute prints as "name=", as in "<a href=x name=>".
        std::string tag = (token.Kind == TPageToken::TKind::EndTag ? "</" : "<") + token.Name;
        for (const TPageAttribute& attribute : token.Attributes)
            tag += " " + attribute.Name + "=" + attribute.Value;
        tokens.push_back(tag + ">");
    }
    return tokens;
}

} // namespace

TEST(PageTokens, TextTagsAndAttributes) {
    struct TCase {
        std::string_view Page;
        std::vector<std::string> Tokens;
    };
    // For a repeated attribute, only the first value is expected to survive: href=x wins over
    // HREF=y.
    const TCase cases[] = {
        {"", {}},
        {"plain  text\r\n", {"'plain  text\r\n'"}},
        {"a<B>b</B >c", {"'a'", "<b>", "'b'", "</b>", "'c'"}},
        {"<IMG SRC='T.gif' width=16 Height=\"16\" vshift=-3>",
         {"<img src=T.gif width=16 height=16 vshift=-3>"}},
        {"<a href=\"x\" HREF=y name>", {"<a href=x name=>"}},
        {"<a href=\"never closed>t", {"<a href=never closed>", "'t'"}},
        {"<br/><hr />", {"<br>", "<hr>"}},
        {"1 < 2 <3> <", {"'1 < 2 <3> <'"}},
        {"a<!-- <b> -->b<!DOCTYPE x>c<?xml?>d", {"'a'", "'b'", "'c'", "'d'"}},
        {"a<title>t</title>b<SCRIPT>if (a<b) x</scripts></script>c</style>d",
         {"'a'", "'b'", "'c'", "'d'"}},
        {"a<style>never closed", {"'a'"}},
        {"a<!-- never closed", {"'a'"}},
        {"<h2>x</h2 junk>", {"<h2>", "'x'", "</h2>"}},
        {"<b", {"'<b'"}},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(Tokens(c.Page), c.Tokens) << c.Page;
}

// Page text is Windows-1252; tokens carry UTF-8, references decoded, also to characters the
// code page lacks.
TEST(PageTokens, TextAndValuesAreUtf8WithReferencesDecoded) {
    struct TCase {
        std::string_view Page;
        std::vector<std::string> Tokens;
    };
    // The fourth case expects unknown, unterminated, zero, surrogate and out-of-range references
    // to stay exactly as written.
    const TCase cases[] = {
        {"K\xE4rv\xF6ld \x93q\x94", {"'K\u00e4rv\u00f6ld \u201cq\u201d'"}},
        {"&quot;&amp;&lt;&gt;&eacute;&yuml;&iexcl;&nbsp;", {"'\"&<>\u00e9\u00ff\u00a1 '"}},
        {"&#65;&#x42;&#8212;&#x1F600;", {"'AB\u2014\U0001F600'"}},
        {"&bogus; & &amp &#0; &#xD800; &#x110000; &averyverylongname;",
         {"'&bogus; & &amp &#0; &#xD800; &#x110000; &averyverylongname;'"}},
        {"<a href='&eacute;t&#233;'>", {"<a href=\u00e9t\u00e9>"}},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(Tokens(c.Page), c.Tokens) << c.Page;
}
