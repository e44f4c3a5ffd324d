// Evaluation of the boolean expression over the per-term hit lists of search_database
// (database_search.h): each operator's meaning over hit lists (query_operators.h), in the
// order of the expression walk (expression_walk.h). The result is collapsed to
// one record per document and handed to the property step (search_options.h).
#pragma once
#include "searcher/database_search.h"
#include "searcher/hits.h"
#include "searcher/query_parser.h"
#include "searcher/search_options.h"

namespace qm {

// Consumes the term lists; gives one HitRecord per document, scored by its hits.
HitList query_evaluate(const QueryTermTable& table, TermHits lists, const SearchHooks& hooks = {});

// Search of every database and evaluation: search_database and query_evaluate, or for a
// query of several words the same run by run of documents (search_database_runs), which
// gives the same records while holding one run's hits at a time. With
// options.records_on_demand the records may be left pending (search_documents).
HitList search_evaluate(const SearchContext& context);

// Fills in the pending records (hit_pending) of hits[first, end) with the record the
// evaluation gives without records_on_demand: the expression searched and evaluated
// again in that document alone. Database and document stay, and with keep_hit_count the
// hit count too (the property value the property step put there). context is the one
// of the search that left them pending.
void search_complete_records(const SearchContext& context, HitList& hits, size_t first, size_t end,
                             bool keep_hit_count);

// The keyword road after parsing: term table, plain or given homophone slots, search of
// every database and evaluation. expression is a normalised expression (query_parse).
HitList search_expression(const std::string& expression, const std::vector<SearchDatabase>& databases,
                          const SearchOptions& options, const SearchHooks& hooks = {},
                          SearchStats* stats = nullptr);

}  // namespace qm
