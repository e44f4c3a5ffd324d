// The table of query operators (see query_operators.h).
#include "searcher/query_operators.h"

#include <algorithm>
#include <iterator>
#include <utility>

namespace qm {
namespace {

// Both sides must be ascending, as QueryDocuments are, and the result is ascending too, so it can
// feed the next combination. For example, {1, 3, 5} and {3, 4, 5} give {3, 5}.
QueryDocuments documents_both(const QueryDocuments& l, const QueryDocuments& r) {
  QueryDocuments out;
  std::set_intersection(l.begin(), l.end(), r.begin(), r.end(), std::back_inserter(out));
  return out;
}

// Keeps the left side's documents that are not on the right: {1, 3, 5} less {3, 4} gives {1, 5}. A
// document found only on the right never enters.
QueryDocuments documents_left_only(const QueryDocuments& l, const QueryDocuments& r) {
  QueryDocuments out;
  std::set_difference(l.begin(), l.end(), r.begin(), r.end(), std::back_inserter(out));
  return out;
}

// A document on both sides is written once when neither side repeats it: {1, 3} and {3, 4} give
// {1, 3, 4}.
QueryDocuments documents_either(const QueryDocuments& l, const QueryDocuments& r) {
  QueryDocuments out;
  std::set_union(l.begin(), l.end(), r.begin(), r.end(), std::back_inserter(out));
  return out;
}

// Every binary operator binds alike: the expression combines left to right.
constexpr int kBinary = 1;

// Rows stand in QueryOp order, which the check below enforces. Brackets have null hits, so
// binary() is false for them. The paragraph row has no documents function because its result
// depends on paragraphs, not only on documents.
constexpr QueryOperator kOperators[] = {
    {QueryOp::Or, '+', "+|", kBinary, false, QueryReach::Either,
     [](HitList l, HitList r, int) { return hits_or(l, r); }, documents_either,
     [](HitList l, HitList r, int) { return hits_or_paragraphs(l, r); }},
    {QueryOp::And, '*', "*&", kBinary, false, QueryReach::Both,
     [](HitList l, HitList r, int) { return hits_same_document(std::move(l), r); }, documents_both, nullptr},
    {QueryOp::Not, '-', "-!", kBinary, false, QueryReach::Left,
     [](HitList l, HitList r, int) { return hits_and_not(std::move(l), r); }, documents_left_only, nullptr},
    {QueryOp::Paragraph, '&', "~", kBinary, false, QueryReach::Both,
     [](HitList l, HitList r, int) { return hits_same_paragraph(std::move(l), r); }, nullptr, nullptr},
    {QueryOp::Open, '(', "(", 0, false, QueryReach::Either, nullptr, nullptr, nullptr},
    {QueryOp::Close, ')', ")", 0, false, QueryReach::Either, nullptr, nullptr, nullptr},
};

constexpr bool in_enum_order() {
  for (size_t k = 0; k < std::size(kOperators); ++k)
    if (size_t(kOperators[k].op) != k) return false;
  return true;
}
static_assert(in_enum_order(), "query_operator(op) reads the row at op's value");

}  // namespace

std::span<const QueryOperator> query_operators() { return kOperators; }

const QueryOperator& query_operator(QueryOp op) { return kOperators[size_t(op)]; }

const QueryOperator* query_operator_of_text(char c) {
  for (const QueryOperator& o : kOperators)
    if (o.text == c) return &o;
  return nullptr;
}

// Typed bytes differ from normalised ones: a typed '&' finds the And row (text '*'), while the
// paragraph operator can only be typed as '~'. No byte is typed for two rows, so the scan order
// does not matter.
const QueryOperator* query_operator_typed(char c) {
  for (const QueryOperator& o : kOperators)
    if (o.typed.find(c) != std::string_view::npos) return &o;
  return nullptr;
}

}  // namespace qm
