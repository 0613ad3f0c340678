/*
 * Runs a parsed query over the card fields as one byte mark per card, 1 for a match. Evaluate
 * recurses through the tree and may take a `within` set of marks; outside that set its result is
 * unspecified, so each caller masks or ANDs it away. An And node evaluates its cheapest children
 * first and hands the surviving marks on as `within`, so the costly text searches look at fewer
 * cards. MatchQuery starts with no `within` and turns the marks into card positions in field
 * order.
 */
#include "find/Match.h"

#include "find/CardText.h"

#include <algorithm>
#include <bit>

namespace {

using TMarks = std::vector<std::uint8_t>;
using TKind = TQueryNode::TKind;

// NoNumber never matches, not even NotEqual, so "pow!=3" skips cards whose power is "*".
bool Compare(std::int32_t value, TCompare compare, std::int32_t number) {
    // A "*" power, or a card without the number, satisfies no comparison.
    if (value == NoNumber)
        return false;
    switch (compare) {
    case TCompare::Equal:
        return value == number;
    case TCompare::NotEqual:
        return value != number;
    case TCompare::Less:
        return value < number;
    case TCompare::LessEqual:
        return value <= number;
    case TCompare::Greater:
        return value > number;
    case TCompare::GreaterEqual:
        return value >= number;
    }
    // Reached only for a value outside the listed comparisons.
    return false;
}

bool ColoursMatch(const TQueryNode& term, const TCardFields& fields, int card) {
    if (!fields.HasOracle(card))
        return false;
    const std::uint8_t colours = fields.Colours(card);
    // Every asked colour must be present, and extra ones are allowed: asking for W matches a WU
    // card.
    if ((colours & term.Colours) != term.Colours)
        return false;
    if (term.Colourless && colours != 0)
        return false;
    return !term.Multicolour || std::popcount(colours) >= 2;
}

// Marks the cards for which `test(card)` holds, of `within` alone when given.
template <typename F>
void MarkEach(const TCardFields& fields, TMarks& marks, const TMarks* within, F test) {
    for (int card = 0; card < fields.Count(); ++card) {
        const auto k = static_cast<std::size_t>(card);
        // Cards outside `within` are marked 0 without running the test.
        marks[k] = (!within || (*within)[k]) && test(card) ? 1 : 0;
    }
}

void MarkTerm(const TQueryNode& term, const TCardFields& fields, TMarks& marks,
              const TMarks* within) {
    // Rules and FullRules differ only in passing true here.
    const auto contain = [&](TTextColumn column, std::string_view text, bool outside = false) {
        fields.MarkContaining(column, text, marks, outside, within);
    };
    switch (term.Field) {
    case TQueryField::Name:
        return contain(TTextColumn::Name, term.Text);
    case TQueryField::ExactName:
        return MarkEach(fields, marks, within,
                        [&](int card) { return fields.Name(card) == term.Text; });
    case TQueryField::NameStart:
        return MarkEach(fields, marks, within,
                        [&](int card) { return fields.Name(card).starts_with(term.Text); });
    case TQueryField::Rules:
        return contain(TTextColumn::Rules, term.Text, true);
    case TQueryField::FullRules:
        return contain(TTextColumn::Rules, term.Text);
    case TQueryField::Rulings:
        return contain(TTextColumn::Rulings, term.Text);
    case TQueryField::Type:
        return contain(TTextColumn::Type, term.Text);
    case TQueryField::Set:
        // Wrapping in line ends makes only a whole line match, so "OR" does not match inside
        // "ORX".
        return contain(TTextColumn::Sets, '\n' + term.Text + '\n');
    case TQueryField::Rarity:
        return contain(TTextColumn::Rarities, '\n' + term.Text + '\n');
    case TQueryField::Colour:
        return MarkEach(fields, marks, within,
                        [&](int card) { return ColoursMatch(term, fields, card); });
    case TQueryField::ManaValue:
        return MarkEach(fields, marks, within, [&](int card) {
            return Compare(fields.ManaValue(card), term.Compare, term.Number);
        });
    case TQueryField::Power:
        return MarkEach(fields, marks, within, [&](int card) {
            return Compare(fields.Power(card), term.Compare, term.Number);
        });
    case TQueryField::Toughness:
        return MarkEach(fields, marks, within, [&](int card) {
            return Compare(fields.Toughness(card), term.Compare, term.Number);
        });
    }
}

// About what a node costs to test on every card: numbers least, the long texts most.
int Cost(const TQueryNode& node) {
    // A composite node costs the sum of its children, so big subtrees sort after single terms.
    if (node.Kind != TKind::Term) {
        int cost = 0;
        for (const TQueryNode& child : node.Children)
            cost += Cost(child);
        return cost;
    }
    switch (node.Field) {
    case TQueryField::Colour:
    case TQueryField::ManaValue:
    case TQueryField::Power:
    case TQueryField::Toughness:
        return 1;
    case TQueryField::Name:
    case TQueryField::ExactName:
    case TQueryField::NameStart:
    case TQueryField::Set:
    case TQueryField::Rarity:
        return 2;
    case TQueryField::Type:
        return 3;
    case TQueryField::Rules:
    case TQueryField::FullRules:
    case TQueryField::Rulings:
        return 8;
    }
    return 8;
}

// The cards of `within` a search looks at one by one, when they are few; otherwise it runs
// over the whole column.
const TMarks* Sparse(const TMarks* within) {
    if (!within)
        return nullptr;
    const auto left = static_cast<std::size_t>(std::count(within->begin(), within->end(), 1));
    // With 10000 cards, 2000 left gives 8000 < 10000 and the marks are passed on; 3000 left gives
    // 12000 and the term scans the whole column.
    return left * 4 < within->size() ? within : nullptr;
}

// The marks of the cards matching `node`. Of `within` when given: outside it the marks may be
// anything.
TMarks Evaluate(const TQueryNode& node, const TCardFields& fields, const TMarks* within) {
    const std::size_t count = static_cast<std::size_t>(fields.Count());
    TMarks marks(count, 0);
    switch (node.Kind) {
    case TKind::All:
        std::fill(marks.begin(), marks.end(), 1);
        break;
    case TKind::Term:
        // When Sparse drops `within`, marks outside it may be 1, which the contract allows.
        MarkTerm(node, fields, marks, Sparse(within));
        break;
    case TKind::Not: {
        marks = Evaluate(node.Children.front(), fields, within);
        for (std::size_t card = 0; card < count; ++card)
            marks[card] = (marks[card] ^ 1) & (within ? (*within)[card] : 1);
        break;
    }
    case TKind::And: {
        // The cheap terms first: the costly ones then look at the cards left alone.
        std::vector<const TQueryNode*> children;
        for (const TQueryNode& child : node.Children)
            children.push_back(&child);
        // A stable sort keeps query order among equal costs; Cost is recomputed on each
        // comparison.
        std::stable_sort(
            children.begin(), children.end(),
            [](const TQueryNode* a, const TQueryNode* b) { return Cost(*a) < Cost(*b); });
        // Masking here makes the marks a subset of `within`, so each later child may take them as
        // its own `within`.
        marks = Evaluate(*children.front(), fields, within);
        if (within)
            for (std::size_t card = 0; card < count; ++card)
                marks[card] &= (*within)[card];
        for (std::size_t i = 1; i < children.size(); ++i) {
            if (std::find(marks.begin(), marks.end(), 1) == marks.end())
                break; // nothing left for the other terms to keep
            // Marks this child sets outside the current marks are cleared by the AND below.
            const TMarks more = Evaluate(*children[i], fields, &marks);
            for (std::size_t card = 0; card < count; ++card)
                marks[card] &= more[card];
        }
        break;
    }
    case TKind::Or:
        // Each child keeps the caller's `within`, and the OR leaves outside marks arbitrary, as
        // the contract allows.
        marks = Evaluate(node.Children.front(), fields, within);
        for (std::size_t i = 1; i < node.Children.size(); ++i) {
            const TMarks more = Evaluate(node.Children[i], fields, within);
            for (std::size_t card = 0; card < count; ++card)
                marks[card] |= more[card];
        }
        break;
    }
    return marks;
}

} // namespace

std::vector<int> MatchQuery(const TQueryNode& query, const TCardFields& fields) {
    // No `within` at the root, so every mark is exact.
    const TMarks marks = Evaluate(query, fields, nullptr);
    std::vector<int> found;
    for (int card = 0; card < fields.Count(); ++card)
        if (marks[static_cast<std::size_t>(card)])
            found.push_back(card);
    return found;
}
