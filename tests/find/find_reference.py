#!/usr/bin/env python3
"""A second, independent reading of the find language, checked against `lorewick -find`.

The script reads a data folder's database files itself ("oracle.xml", "cards_summary.xml",
"cards_index.xml"), builds every card's fields from them, answers each query of a list with
its own parser and evaluator, and runs the same query through the program. It prints every
difference (exit status, names only one side gives, order) and exits 1 when there is one that
is not in KNOWN_DIFFERENCES.

Usage: find_reference.py --program LOREWICK --data DIR [--random N] [--seed S]
                         [--no-hand] [--quiet] [--query QUERY]...

The hand-written queries are written for the sample data; on other data they still run,
only their answers are less interesting. Besides, a small set of sources of its own, imported
by the program into a temporary folder, holds the cases the sample lacks, and a copy of the
data without "cards_index.xml" checks the set and rarity terms there. The random queries are
built from the words and values found in the data, from a fixed seed, so a run is repeatable.
A QUERY that begins with "-" is given as --query=QUERY.
"""

import argparse
import html
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile
import unicodedata
import xml.etree.ElementTree as ET

# Queries on which the program is known to answer otherwise than this reading, per set of
# queries (the label it is reported under), query: the reason the program is taken to be
# wrong. They still run; a difference there is reported as known and does not fail the
# check, and a known query that now agrees is pointed out so that it can leave the list.
KNOWN_DIFFERENCES = {}


# ---------------------------------------------------------------------------------------------
# Folding: case, accents, typographic quotes and dashes do not matter.

_SPECIAL_FOLDS = {
    "Æ": "AE", "æ": "ae", "Œ": "OE", "œ": "oe", "ß": "ss", "Ø": "O", "ø": "o",
    "Ð": "D", "ð": "d", "Þ": "TH", "þ": "th",
    "‘": "'", "’": "'", "‚": "'", "‛": "'", "′": "'",
    "“": '"', "”": '"', "„": '"', "‟": '"', "″": '"',
    "–": "-", "—": "-", "‐": "-", "‑": "-", "−": "-",
}


def fold(text):
    """Lower case without accents, quotes and dashes made plain, runs of spaces one space (a
    reminder taken out of "Wardbind (...) Then" leaves two)."""
    out = []
    for ch in text:
        if ch in _SPECIAL_FOLDS:
            out.append(_SPECIAL_FOLDS[ch])
            continue
        decomposed = unicodedata.normalize("NFD", ch)
        out.append("".join(c for c in decomposed if not unicodedata.combining(c)))
    return re.sub(r"[ \t]+", " ", "".join(out).lower())


def list_order_key(name):
    """The card list's order: the folded name, names with equal keys by their text."""
    return (fold(name).upper(), name.lower(), name)


# ---------------------------------------------------------------------------------------------
# Reading the data folder.

def unescape_name(value):
    """The second level of escaping that the writer puts on a "name" attribute."""
    def entity(match):
        body = match.group(1)
        named = {"amp": "&", "apos": "'", "quot": '"', "lt": "<", "gt": ">"}
        if body in named:
            return named[body]
        try:
            code = int(body[2:], 16) if body[:2].lower() == "#x" else int(body[1:])
        except ValueError:
            return match.group(0)
        return "\r\n" if code == 13 else chr(code)
    return re.sub(r"&(amp|apos|quot|lt|gt|#[xX][0-9a-fA-F]+|#[0-9]+);", entity, value)


def strip_reminders(rules):
    """Removes the reminder spans "<i>(" ... ")</i>", nested ones with their outer span."""
    out = []
    depth = 0
    i = 0
    while i < len(rules):
        if rules.startswith("<i>(", i):
            depth += 1
            i += 4
            continue
        if depth and rules.startswith(")</i>", i):
            depth -= 1
            i += 5
            continue
        if not depth:
            out.append(rules[i])
        i += 1
    return "".join(out)


def plain(html_text, entities):
    """Markup to the text it shows: line breaks and paragraphs as new lines, tags dropped."""
    text = re.sub(r"<br\s*/?>|</?p\s*>", "\n", html_text, flags=re.I)
    text = re.sub(r"<[^>]*>", "", text)
    if entities:
        # The rulings are the page's HTML ("Salt &amp; Ember"); the oracle fragments are the
        # source text as it was, never escaped.
        text = html.unescape(text)
    return text


class Face:
    """One record of "oracle.xml": one face of a card."""

    def __init__(self, fragment):
        parts = fragment.split("<br>", 4)
        while len(parts) < 5:
            parts.append("")
        self.cost = parts[1].strip()
        self.type = parts[2].strip()
        pt = parts[3].strip()
        rules = parts[4].strip("\r\n")
        # Folded once here: every query compares folded texts. The texts as they are give
        # the random queries their words.
        self.raw_type = self.type
        self.raw_rules = plain(rules, False)
        self.type = fold(self.type)
        self.rules_full = fold(self.raw_rules)
        self.rules = fold(plain(strip_reminders(rules), False))
        symbols = re.findall(r"\{([^}]*)\}", self.cost)
        self.mv = 0
        self.colours = set()
        for symbol in symbols:
            s = symbol.strip().upper()
            if re.fullmatch(r"[0-9]+", s):
                self.mv += int(s)
            elif s == "X":
                pass
            elif re.fullmatch(r"[0-9]+/[A-Z]", s):
                self.mv += int(s.split("/")[0])
            else:
                self.mv += 1
            for part in s.split("/"):
                if part in ("W", "U", "B", "R", "G"):
                    self.colours.add(part)
        self.power = self.toughness = None
        if "/" in pt:
            power, toughness = pt.split("/", 1)
            self.power = _number(power)
            self.toughness = _number(toughness)


def _number(text):
    text = text.strip()
    return int(text) if re.fullmatch(r"[+-]?[0-9]+", text) else None


class Card:
    def __init__(self, key):
        self.key = key
        self.names = []
        self.faces = []
        self.rulings = ""
        self.entries = []  # (folded set code, rarity as the index writes it: "C", "U2"...)

    @property
    def name(self):
        return self.names[0] if self.names else ""


def read_records(path):
    root = ET.parse(path).getroot()
    for element in root:
        ident = element.get("id") or ""
        if not ident:
            continue
        yield ident, unescape_name(element.get("name") or ""), element.text or ""


def load_cards(data_dir):
    """Every card of the database, in the card list's order, and whether there is an index."""
    cards = {}
    for file_name, oracle in (("oracle.xml", True), ("cards_summary.xml", False)):
        path = os.path.join(data_dir, file_name)
        if not os.path.exists(path):
            continue
        for ident, name, text in read_records(path):
            card = cards.setdefault(ident.lower(), Card(ident.lower()))
            if name and all(name.lower() != n.lower() for n in card.names):
                card.names.append(name)
            if oracle:
                card.faces.append(Face(text))
            elif text:
                card.rulings += plain(text, True) + "\n"
    index_path = os.path.join(data_dir, "cards_index.xml")
    has_index = os.path.exists(index_path)
    if has_index:
        by_name = {}
        for card in cards.values():
            for name in card.names:
                by_name.setdefault(fold(name), []).append(card)
        for ident, name, text in read_records(index_path):
            entries = []
            for entry in text.split(","):
                entry = entry.strip()
                if not entry:
                    continue
                if "-" in entry:
                    code, rarity = entry.rsplit("-", 1)
                    rarity = rarity.strip().upper()
                else:
                    code, rarity = entry, ""
                entries.append((fold(code.strip()), rarity))
            # The index makes its identifiers from accent-folded names, the oracle file from
            # the names as they are: a card is matched by identifier or by its folded name.
            owners = set()
            if ident.lower() in cards:
                owners.add(ident.lower())
            for card in by_name.get(fold(name), []):
                owners.add(card.key)
            for key in owners:
                cards[key].entries.extend(entries)
    for card in cards.values():
        card.folded_name = fold(card.name)
        card.folded_rulings = fold(card.rulings)
    ordered = sorted(cards.values(), key=lambda c: list_order_key(c.name))
    return ordered, has_index


# ---------------------------------------------------------------------------------------------
# The query language.

class QueryError(Exception):
    pass


TEXT_KEYWORDS = {
    "o": "rules", "oracle": "rules", "fo": "rules_full", "ru": "rulings",
    "t": "type", "type": "type", "e": "set", "set": "set", "r": "rarity", "rarity": "rarity",
    "c": "colour", "color": "colour", "colour": "colour",
}
NUMBER_KEYWORDS = {
    "mv": "mv", "cmc": "mv", "pow": "power", "power": "power", "tou": "toughness",
    "toughness": "toughness",
}
# Only these separate terms; a no-break space is a character of a word, as in a name.
SPACES = " \t\r\n\f\v"
OPERATORS = ("<=", ">=", "!=", "<", ">", "=", ":")
OPEN_QUOTES = '"“”„'
CLOSE_QUOTES = '"“”„'
COLOUR_NAMES = {"white": "W", "blue": "U", "black": "B", "red": "R", "green": "G"}
RARITY_NAMES = {"common": "C", "uncommon": "U", "rare": "R", "mythic": "M"}


class Parser:
    """query := alternatives; alternatives := terms ("or" terms)*; terms := unary+;
    unary := "-" unary | "(" alternatives ")" | term."""

    def __init__(self, query):
        self.text = query
        self.pos = 0

    def skip_space(self):
        while self.pos < len(self.text) and self.text[self.pos] in SPACES:
            self.pos += 1

    def at_end(self):
        self.skip_space()
        return self.pos >= len(self.text)

    def peek_or(self):
        self.skip_space()
        m = re.match(r"or(?=[ \t\r\n\f\v()]|$)", self.text[self.pos:], re.I)
        return m is not None

    def parse(self):
        if self.at_end():
            raise QueryError("empty")
        node = self.alternatives()
        if not self.at_end():
            raise QueryError("unexpected " + self.text[self.pos:])
        return node

    def alternatives(self):
        options = [self.terms()]
        while self.peek_or():
            self.pos += 2
            options.append(self.terms())
        return options[0] if len(options) == 1 else ("or", options)

    def terms(self):
        items = []
        while not self.at_end() and self.text[self.pos] != ")" and not self.peek_or():
            items.append(self.unary())
        if not items:
            raise QueryError("a term is missing")
        return items[0] if len(items) == 1 else ("and", items)

    def unary(self):
        self.skip_space()
        ch = self.text[self.pos]
        if ch == "-":
            self.pos += 1
            if self.pos >= len(self.text) or self.text[self.pos] in SPACES or \
                    self.text[self.pos] == ")":
                raise QueryError("'-' without a term")
            return ("not", self.unary())
        if ch == "(":
            self.pos += 1
            node = self.alternatives()
            self.skip_space()
            if self.pos >= len(self.text) or self.text[self.pos] != ")":
                raise QueryError("'(' is not closed")
            self.pos += 1
            return node
        return self.term()

    def quoted(self):
        end = self.pos + 1
        while end < len(self.text) and self.text[end] not in CLOSE_QUOTES:
            end += 1
        if end >= len(self.text):
            raise QueryError("quote not closed")
        value = self.text[self.pos + 1:end]
        self.pos = end + 1
        return value

    def bare(self):
        start = self.pos
        while (self.pos < len(self.text) and self.text[self.pos] not in SPACES
               and self.text[self.pos] not in "()"):
            self.pos += 1
        return self.text[start:self.pos]

    def value(self):
        if self.pos < len(self.text) and self.text[self.pos] in OPEN_QUOTES:
            return self.quoted()
        return self.bare()

    def term(self):
        rest = self.text[self.pos:]
        if rest[0] == "!":
            self.pos += 1
            name = self.value()
            if not name:
                raise QueryError("'!' without a name")
            return ("exact", fold(name))
        if rest[0] in OPEN_QUOTES:
            return ("name", fold(self.quoted()))
        m = re.match(r"([A-Za-z]+)(<=|>=|!=|<|>|=|:)", rest)
        if m:
            keyword = m.group(1).lower()
            operator = m.group(2)
            self.pos += m.end()
            if keyword in NUMBER_KEYWORDS:
                value = self.bare()
                if not re.fullmatch(r"[+-]?[0-9]+", value):
                    raise QueryError("not a number: " + value)
                return ("number", NUMBER_KEYWORDS[keyword], "=" if operator == ":" else operator,
                        int(value))
            if keyword in TEXT_KEYWORDS:
                if operator != ":":
                    raise QueryError("only ':' after " + keyword)
                value = self.value()
                if not value:
                    raise QueryError("no value")
                return self.text_term(TEXT_KEYWORDS[keyword], value)
            raise QueryError("not a keyword: " + keyword)
        word = self.bare()
        if not word:
            raise QueryError("stray " + rest[0])
        return ("name", fold(word))

    def text_term(self, field, value):
        folded = fold(value)
        if field == "colour":
            if folded in COLOUR_NAMES:
                return ("colours", {COLOUR_NAMES[folded]})
            if folded == "c":
                return ("colourless",)
            if folded == "m":
                return ("multicoloured",)
            if re.fullmatch(r"[wubrg]+", folded):
                return ("colours", set(folded.upper()))
            raise QueryError("not a colour: " + value)
        if field == "rarity":
            if folded in RARITY_NAMES:
                return ("rarity", RARITY_NAMES[folded])
            # Any other value is taken as an index letter; one that no entry has finds nothing.
            return ("rarity", folded.upper())
        if field == "set":
            return ("set", folded)
        return ("text", field, folded)


def _outside_code_page(ch):
    try:
        ch.encode("cp1252")
        return False
    except UnicodeEncodeError:
        return True


def parse(query):
    # A space the cards' code page cannot hold (an em space) is a plain space; the no-break
    # space, which card texts may hold, stays a character of its word.
    query = "".join(" " if ch.isspace() and _outside_code_page(ch) else ch for ch in query)
    return Parser(query).parse()


def compare(value, operator, number):
    if value is None:
        return False
    return {"=": value == number, "!=": value != number, "<": value < number,
            "<=": value <= number, ">": value > number, ">=": value >= number}[operator]


def matches(node, card):
    kind = node[0]
    if kind == "and":
        return all(matches(n, card) for n in node[1])
    if kind == "or":
        return any(matches(n, card) for n in node[1])
    if kind == "not":
        return not matches(node[1], card)
    if kind == "name":
        return node[1] in card.folded_name
    if kind == "exact":
        return node[1] == card.folded_name
    if kind == "text":
        field, value = node[1], node[2]
        if field == "rulings":
            return value in card.folded_rulings
        return any(value in getattr(face, field) for face in card.faces)
    # A card has one cost and one power and toughness: its first oracle record's (a second
    # record under the same identifier is a reprint or a second half). A card that only the
    # rulings know has none, so no cost or number term finds it.
    first = card.faces[0] if card.faces else None
    if kind == "number":
        return first is not None and compare(getattr(first, node[1]), node[2], node[3])
    if kind == "colours":
        return first is not None and node[1] <= first.colours
    if kind == "colourless":
        return first is not None and not first.colours
    if kind == "multicoloured":
        return first is not None and len(first.colours) >= 2
    if kind == "set":
        return any(code == node[1] for code, _ in card.entries)
    if kind == "rarity":
        # An entry's rarity is its letter; a digit after it ("C1", "U2") tells how often the
        # card was printed on a sheet, not another rarity. The whole text also answers.
        return any(rarity[:1] == node[1] or rarity == node[1] for _, rarity in card.entries)
    raise AssertionError(kind)


def expected(query, cards):
    """(status, names) as this reading answers: 0 and the names, 1 and none, or 2."""
    try:
        tree = parse(query)
    except QueryError:
        return 2, []
    names = [card.name for card in cards if matches(tree, card)]
    return (0 if names else 1), names


# ---------------------------------------------------------------------------------------------
# Queries.

HAND_QUERIES = [
    # Words in the name, also inside a word; phrases; exact names; accents and case.
    "lamp", "LAMP", "lamp watch", "lantern", '"of the"', '"the watch"', "watch lamp",
    '!"Lamp of the Watch"', '!"lamp of the watch"', '!"Lamp of the"', "!Lantern",
    "karvold", "Kärvöld", "KARVÖLD", "aether", "æther", "machefer", "dunmere", "maree", "voila",
    "fiadh", "brunagh", '!"Karvold Skald"', "jester's", "jester’s", "fool's", "salt & ember",
    '"salt & ember"', "&", "g.r.r.", "1,000", "100,000", "knock-knock", '"(cinder/ash)"',
    "cinder", '!"Cinder (Cinder/Ash)"', "zzzz",
    # Rules text without and with reminder text.
    "o:draw", "oracle:draw", 'o:"draw a card"', "o:untap", "fo:untap", "o:tap", "o:unblockable",
    "fo:unblockable", 'o:"can\'t be blocked"', 'fo:"can\'t be blocked"', 'o:"can’t block"',
    "o:chosen", "fo:chosen", "o:{T}", "o:{q}", "fo:{q}", 'o:"converted mana cost"',
    'fo:"converted mana cost is 6"', "o:squirrel", "fo:spirit", "o:spirit", 'o:"knock knock"',
    "o:knock", 'o:"Who\'s there?"', "o:mountain", "o:flying", "fo:flying",
    # Rulings.
    'ru:"summoning sickness"', "ru:summoning", "ru:lantern", 'ru:"salt & ember"', "ru:faq",
    "ru:acorn", "ru:islandwalk", "ru:{2/W}", "ru:zzzz",
    # Type line.
    "t:creature", "type:creature", "t:artifact", '"t:artifact creature"', 't:"artifact creature"',
    "t:legendary", "t:land", "t:token", "t:instant", "t:sorcery", "t:elf", "t:goblin",
    't:"creature — elf"', "t:snow", "t:enchantment", 't:"left half"', "t:right",
    # Sets and rarities.
    "e:or", "set:or", "e:PO", "e:ug", "e:4e", "e:promo", "e:zz", "r:r", "r:c", "r:u",
    "rarity:rare", "rarity:common", "r:uncommon", "r:mythic", "e:po r:r", "e:4e r:u",
    # Colours.
    "c:r", "c:w", "c:u", "c:b", "c:g", "c:rw", "c:wr", "c:gw", "c:wu", "c:br", "c:wubrg",
    "color:r", "colour:r", "c:red", "c:white", "c:c", "c:m", "-c:c", "c:m c:r", "C:R",
    # Mana value.
    "mv=0", "mv:0", "mv=1", "mv!=1", "mv<2", "mv<=2", "mv>5", "mv>=6", "mv=6", "mv=15",
    "mv>=15", "mv=2 c:u", "cmc=3", "cmc<=1", "mv=03",
    # Power and toughness.
    "pow>=3", "pow=1", "pow!=1", "pow<1", "pow>98", "tou=1", "tou>=4", "tou<=1", "power=2",
    "toughness=3", "pow=0", "-pow>=0", "pow<=99 -t:creature", "pow>=0 tou>=0",
    # Negation, or, parentheses, combinations.
    "-t:creature", "-lamp", "-(t:creature or t:land)", "t:creature -c:r", "-o:draw t:sorcery",
    "t:creature c:r mv<=2", "c:r or c:g", "t:instant or t:sorcery", "lamp or lantern",
    "t:creature (c:r or c:g) mv<=3", 't:creature (c:r or c:g) -o:"can\'t block" mv<=3',
    "(c:r or c:g) (t:instant or t:sorcery)", "((lamp))", "(lamp or (lantern -t:token))",
    "t:creature c:r or c:g", "c:g or c:r t:creature", "-(-lamp)", "t:creature OR t:land",
    '"lamp  of"', 'o:"draw  a card"', "--lamp",
    "(t:land) (e:or)", "e:or -r:c -r:u",
    # Characters the cards' code page lacks; numbers beyond 32 bits.
    'o:"there✓"', "o:✓", "mv<4294967297", "pow>=-2147483649", "mv<=2147483647",
    "lamp\u2003watch", "c:✓",
    # Typographic quotes around a phrase.
    '“of the”', 'o:“can’t block”', '!“Lamp of the Watch”', 'ru:“summoning sickness”',
    # Bad queries.
    "mv>>3", "mv>x", "mv=", "pow>=", "mv=1.5", "foo:bar", "c:x", "or", "lamp or",
    "or lamp", "()", "(lamp", "lamp)", "-", "- lamp", "lamp -", 'o:"dra', '!"', "o:", "o: draw",
]


class Vocabulary:
    """Words and values found in the data, for random queries."""

    def __init__(self, cards):
        words = lambda text: re.findall(r"[^\W\d_][\w'’,.&-]*", text)
        self.name_words = sorted({w for c in cards for w in words(c.name)})
        self.type_words = sorted({w for c in cards for f in c.faces for w in words(f.raw_type)})
        self.rules_words = sorted({w for c in cards for f in c.faces for w in words(f.raw_rules)})
        self.ruling_words = sorted({w for c in cards for w in words(c.rulings)})
        self.rules_lines = sorted({line.strip() for c in cards for f in c.faces
                                   for line in f.raw_rules.split("\n") if line.strip()})
        self.ruling_lines = sorted({line.strip() for c in cards
                                    for line in c.rulings.split("\n") if line.strip()})
        self.sets = sorted({code for c in cards for code, _ in c.entries}) or ["or"]
        self.names = sorted({c.name for c in cards})


def random_queries(cards, seed, count):
    vocabulary = Vocabulary(cards)
    rng = random.Random(seed)

    def mangle(word):
        # Case, accents and typographic apostrophes must not matter: change them now and then.
        if rng.random() < 0.5:
            word = word.replace("'", "\x00").replace("’", "'").replace("\x00", "’")
        choice = rng.random()
        if choice < 0.2:
            return word.upper()
        if choice < 0.35:
            return fold(word)
        return word

    def kw(*names):
        name = rng.choice(names)
        return name.upper() if rng.random() < 0.1 else name

    def cut(word):
        # A part of a word: the language finds words inside words.
        if len(word) > 4 and rng.random() < 0.4:
            start = rng.randrange(0, len(word) - 3)
            return word[start:start + rng.randrange(3, len(word) - start + 1)]
        return word

    def phrase(line):
        tokens = line.split()
        if len(tokens) < 2:
            return line
        start = rng.randrange(0, len(tokens) - 1)
        return " ".join(tokens[start:start + rng.randrange(2, 4)])

    def safe(text):
        return '"' not in text and "“" not in text and "”" not in text

    def text_value(words):
        word = rng.choice(words) if words else "zzzz"
        word = mangle(cut(word.strip(",.")))
        if not word or not safe(word):
            word = "zzzz"
        if any(ch in word for ch in "()") or rng.random() < 0.2:
            return '"%s"' % word
        return word

    def term():
        kind = rng.randrange(14)
        if kind == 0:
            return text_value(vocabulary.name_words)
        if kind == 1:
            line = rng.choice(vocabulary.rules_lines) if vocabulary.rules_lines else "zzzz"
            text = phrase(line)
            if not safe(text):
                text = "zzzz"
            return "%s:\"%s\"" % (kw("o", "fo", "oracle"), mangle(text))
        if kind in (2, 3):
            return "%s:%s" % (kw("o", "fo", "oracle"), text_value(vocabulary.rules_words))
        if kind == 4:
            return "%s:%s" % (kw("t", "type"), text_value(vocabulary.type_words))
        if kind == 5:
            return "%s:%s" % (kw("ru"), text_value(vocabulary.ruling_words))
        if kind == 6:
            return "%s:%s" % (kw("e", "set"), mangle(rng.choice(vocabulary.sets)))
        if kind == 7:
            return "%s:%s" % (kw("r", "rarity"),
                              rng.choice(["c", "u", "r", "m", "common", "uncommon", "rare",
                                          "mythic", "C", "R"]))
        if kind == 8:
            letters = "".join(rng.sample("wubrg", rng.randrange(1, 4)))
            return "%s:%s" % (kw("c", "color", "colour"),
                              rng.choice([letters, letters, "c", "m", "red", "green"]))
        if kind in (9, 10):
            keyword = kw("mv", "cmc", "pow", "tou", "power", "toughness", "mv")
            operator = rng.choice(["=", "!=", "<", "<=", ">", ">=", ":"])
            return "%s%s%d" % (keyword, operator, rng.randrange(-1, 8))
        if kind == 11:
            name = rng.choice(vocabulary.names)
            if not safe(name):
                return "zzzz"
            return '!"%s"' % (mangle(name) if rng.random() < 0.5 else name)
        if kind == 12:
            name = rng.choice(vocabulary.names)
            text = phrase(name)
            return '"%s"' % text if safe(text) else "zzzz"
        line = rng.choice(vocabulary.ruling_lines) if vocabulary.ruling_lines else "zzzz"
        text = phrase(line)
        return '%s:"%s"' % (kw("ru"), mangle(text)) if safe(text) else "zzzz"

    def expression(depth):
        parts = []
        for _ in range(rng.randrange(1, 4)):
            if depth < 2 and rng.random() < 0.2:
                item = "(%s)" % expression(depth + 1)
            else:
                item = term()
            if rng.random() < 0.2:
                item = "-" + item
            parts.append(item)
        text = parts[0]
        for item in parts[1:]:
            text += (" or " if rng.random() < 0.3 else " ") + item
        return text

    return [expression(0) for _ in range(count)]


# ---------------------------------------------------------------------------------------------
# Running the program and comparing.

def run_program(program, data_dir, query):
    result = subprocess.run([program, "-find", query, "-data", data_dir], capture_output=True,
                            timeout=60)
    names = result.stdout.decode("utf-8").splitlines()
    return result.returncode, names, result.stderr.decode("utf-8", "replace").strip()


def compare_query(program, data_dir, cards, query, extra=None):
    """The differences of one query, as lines; empty when both readings agree. extra checks
    the program's standard error and gives lines of its own."""
    want_status, want = expected(query, cards)
    got_status, got, stderr = run_program(program, data_dir, query)
    lines = extra(stderr) if extra else []
    if want_status != got_status:
        lines.append("status: expected %d, program %d (%s)" % (want_status, got_status, stderr))
    only_here = [n for n in want if n not in set(got)]
    only_there = [n for n in got if n not in set(want)]
    if only_here:
        lines.append("only expected: " + " | ".join(only_here))
    if only_there:
        lines.append("only program: " + " | ".join(only_there))
    if not only_here and not only_there and want != got:
        lines.append("order: expected " + " | ".join(want))
        lines.append("       program  " + " | ".join(got))
    return lines


def check(program, data_dir, cards, queries, label, quiet, extra=None):
    failures = 0
    for query in queries:
        lines = compare_query(program, data_dir, cards, query, extra)
        known = KNOWN_DIFFERENCES.get(label, {}).get(query)
        if lines and known:
            if not quiet:
                print("known [%s] %r: %s" % (label, query, known))
            continue
        if known:
            print("known difference no longer differs, take it off the list: %r" % query)
            continue
        if lines:
            failures += 1
            print("DIFFERENCE [%s] %r" % (label, query))
            for line in lines:
                print("    " + line)
    print("%s: %d queries, %d differences" % (label, len(queries), failures))
    return failures


WITHOUT_INDEX_QUERIES = ["e:or", "r:c", "-e:or", "lamp -r:r", "e:or or lamp", "rarity:rare",
                         "e:or r:c", "(e:po or set:or) -rarity:common"]


def check_without_index(program, data_dir, quiet):
    """A data folder without "cards_index.xml" still answers; set and rarity terms find
    nothing there."""
    with tempfile.TemporaryDirectory(prefix="find-reference-") as folder:
        for name in ("oracle.xml", "cards_summary.xml"):
            if os.path.exists(os.path.join(data_dir, name)):
                shutil.copy(os.path.join(data_dir, name), folder)
        cards, has_index = load_cards(folder)
        assert not has_index
        # Each query has a set or rarity term: the program says once why they find nothing.
        def says_so_once(stderr):
            mentions = stderr.count("cards_index.xml")
            if mentions == 1:
                return []
            return ["standard error names \"cards_index.xml\" %d times, not once: %s"
                    % (mentions, stderr)]
        return check(program, folder, cards, WITHOUT_INDEX_QUERIES, "without index", quiet,
                     says_so_once)


# Sources for the cases that the sample data lacks, imported by the program itself into a
# folder of their own: powers that are not numbers, nested, unmatched and unclosed reminder
# parentheses, hybrid and other symbols, a lower-case symbol, a card held twice, a card that
# only the rulings know, index entries with a print count or without a rarity.
EDGE_SOURCES = {
    "oracle/ORT110-01-03.txt": """Star Beast
{2}{G}
Creature — Beast
*/*
Star Beast's power is the number of cards in your hand.

Plus Imp
{B}
Creature — Imp
1+*/2
Plus Imp gets +1/+0 for each swamp.

Minus Wisp
{U}
Creature — Spirit
-1/1
Flying

Half Gnome
{1}
Creature — Gnome
½/½
Half Gnome is small.

Xeno Drone
{X}{R}
Creature — Drone
X/X
Xeno Drone comes into play with X counters on it.

Paren Keeper
{3}
Artifact
Choose one: 1) draw a card; 2) gain 2 life.

Nested Warden
{W}{W}
Enchantment
Wardbind (If it would leave, exile it instead (it can't return).) Then draw a card.

Open Paren Sage
{U}
Instant
Draw a card (and more

Legendary Thane
{2}{W}
Legendary Creature — Human
3/4
Vigilance

Brace Golem
{10}{X}{X}
Artifact Creature — Golem
4/4
Trample

Twin Hybrid
{2/U}{2/B}
Sorcery
Target player draws two cards.

Pay Life Elf
{G/P}
Creature — Elf
1/1
Pay Life Elf can't block.

Giant’s Ladle
{4}
Artifact
{T}: You gain 1 life. It’s “hot”.

Fire // Ice
{1}{R} // {1}{U}
Instant // Instant
Fire deals 2 damage. // Tap target permanent.

Æther Gauge
{2}
Artifact
{T}: Draw a card.

Twin Face
{R}
Instant
Twin Face deals 1 damage.

Lower Cost
{1}{g}
Creature — Elf
2/2
Lower.

Zero Wall
{0}
Creature — Wall
0/3
Defender

""",
    "oracle/ORPortal.txt": """Twin Face
{2}{G}
Sorcery
Twin Face gains 3 life.

""",
    "oracle/ORUnglued.txt": """Gremlin Token
Token Creature — Gremlin

""",
    "cardindex/index.txt": """Star Beast, OR-C1
Plus Imp, OR-U2
Minus Wisp, PO-C, Promo
Half Gnome, OR-R
Æther Gauge, OR-U
Giant’s Ladle, UG-C
Fire/Ice, AP-U
Twin Face, OR-M
Legendary Thane, OR-S
Xeno Drone, OR-C
Brace Golem, OR-U
""",
    "summary/rule-cards.html": """<html><body><table border=1 width=100%>
<tr><td><b><a name="Star Beast">Star Beast</a></b></td><td>Type=Creature</td><td>Cost={2}{G}</td><td align=right>OR</td></tr><tr>
<td colspan=4>Text(Oracle): (see the card)
<ul>
<li type=disc>Counts cards &amp; tokens in &quot;your hand&quot;, see <a href="#Plus Imp">Plus Imp</a>.
<li type=disc>Second ruling.
</ul>
</td></tr>
<tr><td><b><a name="Lonely Ruling">Lonely Ruling</a></b></td><td>Type=Creature</td><td>Cost={1}</td><td align=right>OR</td></tr><tr>
<td colspan=4>Text(Oracle): (see the card)
<ul>
<li type=disc>Only a ruling exists for this card.
</ul>
</td></tr>
</table></body></html>
""",
}

EDGE_QUERIES = [
    # Powers and toughnesses: "*", "1+*", "½" and "X" match no comparison, "-1" is a number.
    "pow>=0", "pow<0", "pow=-1", "pow!=1", "-pow!=1", "tou>=0", "tou=2", "pow=0", "tou<=3",
    "t:creature -pow>=-100", "pow=3 t:legendary", "star", "star -pow=0",
    # Mana value and colours: {10}, X, {2/U}, {G/P}, a lower-case {g}, no cost at all.
    "mv=0", "mv=1", "mv=2", "mv=3", "mv=4", "mv=10", "mv>=10", "c:m", "c:u", "c:b", "c:ub", "c:g",
    "c:c", "c:r", "c:g lower", "mv=2 lower", "gremlin mv=0", "gremlin c:c",
    # Reminder text: nested, an unmatched ")", an open "(" that is never closed.
    "o:exile", "fo:exile", 'o:"then draw"', 'o:"wardbind then"', 'fo:"it can\'t return"',
    'o:"1) draw"', 'fo:"2) gain"', "o:more", "fo:more", 'o:"draw a card"',
    # Typographic apostrophes and quotes in the data, an accented name in the index.
    "giant's", "o:it's", 'o:"hot"', "e:or aether", "aether r:u", "e:ug",
    # Split halves, the index's entries: print counts, no rarity, other letters.
    '"(fire/ice)"', "e:ap r:u", "ice", "r:c", "r:c1", "r:u2", "rarity:common", "r:u",
    "r:uncommon e:or", "r:m", "r:mythic", "r:s", "e:promo", "e:promo r:c", "e:po", "-e:or",
    # Rulings with escapes and links; a card that only the rulings know.
    'ru:"cards & tokens"', 'ru:"your hand"', "ru:plus", "lonely", "lonely c:c", "lonely -c:c",
    "lonely mv=0", "lonely -mv=0", "lonely -t:creature",
    # A card held twice: one cost (its first record's), the texts of both.
    "twin face mv=1", "twin face mv=3", "t:sorcery twin", "o:life twin", "c:r twin face",
]


def check_edge_cases(program, quiet):
    with tempfile.TemporaryDirectory(prefix="find-reference-") as folder:
        for name, text in EDGE_SOURCES.items():
            os.makedirs(os.path.dirname(os.path.join(folder, name)), exist_ok=True)
            with open(os.path.join(folder, name), "wb") as source:
                source.write(text.replace("\n", "\r\n").encode("cp1252"))
        subprocess.run([program, "-import", "-data", folder], check=True, capture_output=True,
                       timeout=60)
        cards, _ = load_cards(folder)
        return check(program, folder, cards, EDGE_QUERIES, "edge cases", quiet)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--program", required=True)
    parser.add_argument("--data", required=True)
    parser.add_argument("--random", type=int, default=200)
    parser.add_argument("--seed", type=int, default=24)
    parser.add_argument("--no-hand", action="store_true")
    parser.add_argument("--quiet", action="store_true")
    parser.add_argument("--query", action="append", default=[],
                        help="compare this query too (may be given more than once)")
    args = parser.parse_args()

    cards, has_index = load_cards(args.data)
    if not cards:
        print("no cards in " + args.data)
        return 1
    failures = 0
    if not args.no_hand:
        failures += check(args.program, args.data, cards, HAND_QUERIES, "hand-written", args.quiet)
        failures += check_without_index(args.program, args.data, args.quiet)
        failures += check_edge_cases(args.program, args.quiet)
    if args.query:
        failures += check(args.program, args.data, cards, args.query, "given", args.quiet)
    if args.random:
        queries = random_queries(cards, args.seed, args.random)
        failures += check(args.program, args.data, cards, queries,
                          "random, seed %d" % args.seed, args.quiet)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
