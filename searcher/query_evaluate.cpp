// Boolean evaluation of the term lists (see query_evaluate.h).
#include "searcher/query_evaluate.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "searcher/expression_walk.h"

namespace qm {

namespace {

// An operand of the evaluation: a hit list, or a combination of two operands, kept as its
// sides until the whole expression is known: beneath the paragraph operator an "or" takes
// its meaning for paragraphs (paragraph_hits, query_operators.h).
struct Operand {
  HitList hits;
  const QueryTerm* op = nullptr;  // the combination, or null: hits is the operand
  std::unique_ptr<Operand> left, right;
};

// The hits of an operand; paragraphs: it lies beneath an operator that walks paragraphs
// (one without a meaning over documents), whose sides must keep every paragraph of their
// words in order. The "and" and "not" keep their left side's records in its order, so an
// "or" beneath them must keep its paragraphs too.
HitList operand_hits(Operand operand, bool paragraphs) {
  if (!operand.op) return std::move(operand.hits);
  const QueryOperator& row = *operand.op->op;
  const bool beneath = paragraphs || !row.documents;
  const auto combine = paragraphs && row.paragraph_hits ? row.paragraph_hits : row.hits;
  return combine(operand_hits(std::move(*operand.left), beneath), operand_hits(std::move(*operand.right), beneath),
                 operand.op->argument);
}

// The expression over the lists, collapsed to one record per document.
HitList combine_collapse(const QueryTermTable& table, TermHits& lists) {
  Operand top = expression_walk<Operand>(
      table,
      [&](size_t k) {
        Operand leaf;
        if (k < lists.size()) leaf.hits = std::move(lists[k]);
        return leaf;
      },
      [](Operand left, Operand right, const QueryTerm& op) {
        Operand out;
        out.op = &op;
        out.left = std::make_unique<Operand>(std::move(left));
        out.right = std::make_unique<Operand>(std::move(right));
        return out;
      });
  HitList result = operand_hits(std::move(top), false);
  lists.clear();
  hits_collapse_documents(result);
  return result;
}

}  // namespace

HitList query_evaluate(const QueryTermTable& table, TermHits lists, const SearchHooks& hooks) {
  HitList result = combine_collapse(table, lists);
  if (hooks.property_step) hooks.property_step(result);
  return result;
}

HitList search_evaluate(const SearchContext& context) {
  const QueryTermTable& table = context.table;
  const SearchHooks& hooks = context.hooks;
  HitList result;
  if (search_documents(context, result)) {
    if (hooks.property_step) hooks.property_step(result);
    return result;
  }
  const bool by_runs = search_database_runs(context, [&](TermHits& lists) {
    const HitList part = combine_collapse(table, lists);
    result.insert(result.end(), part.begin(), part.end());
  });
  if (!by_runs) return query_evaluate(table, search_database(context, true), hooks);
  if (hooks.property_step) hooks.property_step(result);
  return result;
}

void search_complete_records(const SearchContext& context, HitList& hits, size_t first, size_t end,
                             bool keep_hit_count) {
  end = std::min(end, hits.size());
  for (const SearchDatabase& db : context.databases) {
    // The pending records of this database among those asked for.
    std::vector<size_t> at;
    std::vector<uint32_t> documents;
    for (size_t k = first; k < end; ++k) {
      if (hits[k].database != db.id || !hit_pending(hits[k])) continue;
      at.push_back(k);
      documents.push_back(hits[k].document);
    }
    if (at.empty()) continue;
    IndexFileSet own;  // for a database the caller has not opened
    if (!db.set) own.open(db.work_dir, search_index_type(db), false);
    IndexFileSet& set = db.set ? *db.set : own;
    if (!set.is_open()) continue;
    size_t next = 0;
    search_document_lists(context, db, set, documents, [&](uint32_t, TermHits& lists) {
      HitRecord& hit = hits[at[next++]];
      const HitList found = combine_collapse(context.table, lists);
      if (found.size() != 1) return;  // a read that failed (the set reports it)
      const int32_t hit_count = hit.hit_count;
      hit = found[0];
      if (keep_hit_count) hit.hit_count = hit_count;
    });
  }
}

HitList search_expression(const std::string& expression, const std::vector<SearchDatabase>& databases,
                          const SearchOptions& options, const SearchHooks& hooks, SearchStats* stats) {
  const QueryTermTable table = term_table_build(expression);
  const HomophoneSlots slots = homophone_slots_plain(table);
  return search_evaluate({table, slots, databases, options, hooks, stats});
}

}  // namespace qm
