// The query operators, one row each: how the normalised expression and the user spell
// it, how tightly it binds, and what it means over hit lists and document sets. The
// parser (query_parser.cpp), the expression walk (expression_walk.h), the evaluation
// (query_evaluate.cpp) and the per-database search (database_search.cpp) read the rows;
// adding an operator is a row here and its combination of hit lists (hits.h).
#pragma once
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "searcher/hits.h"

namespace qm {

enum class QueryOp : uint8_t { Or, And, Not, Paragraph, Open, Close };

// The documents a combination's result can hold: those found on both sides, the left
// side's only (the right side only takes documents away), or those of either side. The
// search keeps a word to the documents the rest of the expression leaves reachable.
enum class QueryReach : uint8_t { Both, Left, Either };

using QueryDocuments = std::vector<uint32_t>;  // ascending document numbers

struct QueryOperator {
  QueryOp op;
  char text;               // its byte in the normalised expression
  std::string_view typed;  // the bytes a user may type for it
  int precedence;          // binary operators: the higher combines first; 0 for a bracket
  bool takes_argument;     // a number goes with it (QueryTerm::argument)
  QueryReach reach;
  // Its meaning over two hit lists (ordered as hits.h says); null for a bracket.
  HitList (*hits)(HitList left, HitList right, int argument);
  // The documents of its result from the documents of its sides; null where the result
  // needs more of the hits than their documents (paragraphs, positions).
  QueryDocuments (*documents)(const QueryDocuments& left, const QueryDocuments& right);
  // Its meaning beneath an operator that needs paragraphs (one without documents):
  // every paragraph of both sides kept, in order. Null where hits keeps them already.
  HitList (*paragraph_hits)(HitList left, HitList right, int argument);

  bool binary() const { return hits != nullptr; }
};

// Every operator, in the order of QueryOp.
std::span<const QueryOperator> query_operators();
const QueryOperator& query_operator(QueryOp op);
// The operator spelled c in a normalised expression, or in user input; nullptr for none.
const QueryOperator* query_operator_of_text(char c);
const QueryOperator* query_operator_typed(char c);

// Neighbouring words and groups with nothing between them are joined by this operator.
inline constexpr QueryOp kImplicitQueryOp = QueryOp::Paragraph;

}  // namespace qm
