#include "find/Match.h"

#include "find/CardText.h"

#include <algorithm>
#include <bit>

namespace {

using TMarks = std::vector<std::uint8_t>;
using TKind = TQueryNode::TKind;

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
    return false;
}

bool ColoursMatch(const TQueryNode& term, const TCardFields& fields, int card) {
    if (!fields.HasOracle(card))
        return false;
    const std::uint8_t colours = fields.Colours(card);
    if ((colours & term.Colours) != term.Colours)
        return false;
    if (term.Colourless && colours != 0)
        return false;
    return !term.Multicolour || std::popcount(colours) >= 2;
}

// Marks the cards for which `test(card)` holds.
template <typename F> void MarkEach(const TCardFields& fields, TMarks& marks, F test) {
    for (int card = 0; card < fields.Count(); ++card)
        marks[static_cast<std::size_t>(card)] = test(card) ? 1 : 0;
}

void MarkTerm(const TQueryNode& term, const TCardFields& fields, TMarks& marks) {
    switch (term.Field) {
    case TQueryField::Name:
        return fields.MarkContaining(TTextColumn::Name, term.Text, marks);
    case TQueryField::ExactName:
        return MarkEach(fields, marks, [&](int card) { return fields.Name(card) == term.Text; });
    case TQueryField::NameStart:
        return MarkEach(fields, marks,
                        [&](int card) { return fields.Name(card).starts_with(term.Text); });
    case TQueryField::Rules:
        return fields.MarkContaining(TTextColumn::Rules, term.Text, marks, true);
    case TQueryField::FullRules:
        return fields.MarkContaining(TTextColumn::Rules, term.Text, marks);
    case TQueryField::Rulings:
        return fields.MarkContaining(TTextColumn::Rulings, term.Text, marks);
    case TQueryField::Type:
        return fields.MarkContaining(TTextColumn::Type, term.Text, marks);
    case TQueryField::Set:
        return fields.MarkContaining(TTextColumn::Sets, '\n' + term.Text + '\n', marks);
    case TQueryField::Rarity:
        return fields.MarkContaining(TTextColumn::Rarities, '\n' + term.Text + '\n', marks);
    case TQueryField::Colour:
        return MarkEach(fields, marks, [&](int card) { return ColoursMatch(term, fields, card); });
    case TQueryField::ManaValue:
        return MarkEach(fields, marks, [&](int card) {
            return Compare(fields.ManaValue(card), term.Compare, term.Number);
        });
    case TQueryField::Power:
        return MarkEach(fields, marks, [&](int card) {
            return Compare(fields.Power(card), term.Compare, term.Number);
        });
    case TQueryField::Toughness:
        return MarkEach(fields, marks, [&](int card) {
            return Compare(fields.Toughness(card), term.Compare, term.Number);
        });
    }
}

TMarks Evaluate(const TQueryNode& node, const TCardFields& fields) {
    const std::size_t count = static_cast<std::size_t>(fields.Count());
    TMarks marks(count, 0);
    switch (node.Kind) {
    case TKind::All:
        std::fill(marks.begin(), marks.end(), 1);
        break;
    case TKind::Term:
        MarkTerm(node, fields, marks);
        break;
    case TKind::Not: {
        marks = Evaluate(node.Children.front(), fields);
        for (std::uint8_t& mark : marks)
            mark ^= 1;
        break;
    }
    case TKind::And:
        marks = Evaluate(node.Children.front(), fields);
        for (std::size_t i = 1; i < node.Children.size(); ++i) {
            if (std::find(marks.begin(), marks.end(), 1) == marks.end())
                break; // nothing left for the other terms to keep
            const TMarks more = Evaluate(node.Children[i], fields);
            for (std::size_t card = 0; card < count; ++card)
                marks[card] &= more[card];
        }
        break;
    case TKind::Or:
        marks = Evaluate(node.Children.front(), fields);
        for (std::size_t i = 1; i < node.Children.size(); ++i) {
            const TMarks more = Evaluate(node.Children[i], fields);
            for (std::size_t card = 0; card < count; ++card)
                marks[card] |= more[card];
        }
        break;
    }
    return marks;
}

} // namespace

std::vector<int> MatchQuery(const TQueryNode& query, const TCardFields& fields) {
    const TMarks marks = Evaluate(query, fields);
    std::vector<int> found;
    for (int card = 0; card < fields.Count(); ++card)
        if (marks[static_cast<std::size_t>(card)])
            found.push_back(card);
    return found;
}
