// The walk of a term table's boolean expression: a binary operator combines its two
// operands once nothing binding tighter follows (query_operators.h gives the precedence;
// operators of one precedence combine left to right), parentheses group. The walk is
// generic over the operand: query_evaluate.cpp walks hit lists, database_search.cpp walks
// document sets to know which documents a term's search may be kept to.
#pragma once
#include <utility>
#include <vector>

#include "searcher/query_parser.h"

namespace qm {

// leaf(k) gives the operand of word term k; combine(left, right, term) joins two operands
// by the operator term (its row and argument). An operator without a left operand gets a
// default-made one.
template <typename Operand, typename Leaf, typename Combine>
Operand expression_walk(const QueryTermTable& table, Leaf&& leaf, Combine&& combine) {
  std::vector<const QueryTerm*> operators;  // binary operators waiting, and open groups
  std::vector<Operand> operands(1);         // the current operand is the last slot

  // Combines the waiting operators of at least the given precedence with their operands.
  auto reduce = [&](int precedence) {
    while (!operators.empty() && operators.back()->is_binary() && operators.back()->op->precedence >= precedence) {
      const QueryTerm& op = *operators.back();
      operators.pop_back();
      if (operands.size() < 2) continue;
      Operand right = std::move(operands.back());
      operands.pop_back();
      operands.back() = combine(std::move(operands.back()), std::move(right), op);
    }
  };

  for (size_t k = 0; k < table.terms.size(); ++k) {
    const QueryTerm& term = table.terms[k];
    if (term.is_word()) {
      operands.back() = leaf(k);
    } else if (term.is(QueryOp::Open)) {
      operators.push_back(&term);
      operands.emplace_back();
    } else if (term.is(QueryOp::Close)) {
      reduce(0);
      if (!operators.empty() && operators.back()->is(QueryOp::Open)) {
        operators.pop_back();
        Operand inner = std::move(operands.back());
        if (operands.size() > 1) operands.pop_back();
        operands.back() = std::move(inner);
      }
    } else {
      reduce(term.op->precedence);
      operators.push_back(&term);
      operands.emplace_back();
    }
  }
  reduce(0);
  return std::move(operands.front());
}

}  // namespace qm
