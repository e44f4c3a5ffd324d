// The operator table: every row is found by its spelling and by what a user types, the
// parser and the term table spell it back, and each binary operator's meanings agree
// with each other on random lists: the documents of its hits are those its meaning over
// documents gives, and never leave the documents its reach allows (which the search's
// narrowing and its documents-only road rely on); where it has a meaning for the sides of
// the paragraph operator, that keeps every paragraph of its sides.
#include "searcher/query_operators.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <map>
#include <random>
#include <set>
#include <string>

#include "searcher/query_parser.h"

namespace qm {
namespace {

TEST(QueryOperators, RowsAreFoundByTheirSpellings) {
  std::set<char> texts, typed;
  for (const QueryOperator& row : query_operators()) {
    SCOPED_TRACE(std::string(1, row.text));
    EXPECT_EQ(&query_operator(row.op), &row);
    EXPECT_EQ(query_operator_of_text(row.text), &row);
    EXPECT_TRUE(texts.insert(row.text).second) << "spelling used twice";
    for (char c : row.typed) {
      EXPECT_EQ(query_operator_typed(c), &row);
      EXPECT_TRUE(typed.insert(c).second) << "typed alias used twice";
    }
    EXPECT_EQ(row.binary(), row.precedence > 0);
    if (!row.binary()) {
      EXPECT_EQ(row.documents, nullptr);
    }
  }
  EXPECT_TRUE(query_operator(kImplicitQueryOp).binary());
}

TEST(QueryOperators, ParserAndTermTableSpellEveryTypedAlias) {
  for (const QueryOperator& row : query_operators()) {
    if (!row.binary()) continue;
    for (char c : row.typed) {
      std::string text = std::string("apple ") + c + " pie";
      ASSERT_TRUE(query_parse(text));
      EXPECT_EQ(text, std::string("apple") + row.text + "pie");
      const QueryTermTable table = term_table_build(text);
      ASSERT_EQ(table.terms.size(), 3u) << text;
      EXPECT_TRUE(table.terms[0].is_word());
      EXPECT_EQ(table.terms[1].op, &row);
      EXPECT_TRUE(table.terms[2].is_word());
    }
  }
}

// Random hits of one database over a few documents and paragraphs, in list order.
HitList random_hits(std::mt19937& rng) {
  HitList hits;
  for (uint32_t d = 0; d < 12; ++d)
    for (uint16_t p = 0; p < 3; ++p)
      for (uint16_t k = 0; k < 2; ++k) {
        if (rng() % 5 != 0) continue;
        HitRecord h;
        h.database = 1;
        h.document = d;
        h.paragraph = p;
        h.position = uint16_t(k);
        h.score = 1;
        h.hit_count = 1;
        hits.push_back(h);
      }
  return hits;
}

QueryDocuments documents_of(const HitList& hits) {
  std::set<uint32_t> documents;
  for (const HitRecord& h : hits) documents.insert(h.document);
  return {documents.begin(), documents.end()};
}

TEST(QueryOperators, MeaningsOverHitsAndDocumentsAgree) {
  std::mt19937 rng(77);
  for (int round = 0; round < 200; ++round) {
    const HitList left = random_hits(rng), right = random_hits(rng);
    const QueryDocuments l = documents_of(left), r = documents_of(right);
    QueryDocuments both, either;
    std::set_intersection(l.begin(), l.end(), r.begin(), r.end(), std::back_inserter(both));
    std::set_union(l.begin(), l.end(), r.begin(), r.end(), std::back_inserter(either));
    for (const QueryOperator& row : query_operators()) {
      if (!row.binary()) continue;
      SCOPED_TRACE(std::string(1, row.text) + " round " + std::to_string(round));
      const QueryDocuments found = documents_of(row.hits(left, right, 0));
      if (row.documents) {
        EXPECT_EQ(row.documents(l, r), found);
      }
      const QueryDocuments& allowed = row.reach == QueryReach::Both ? both : row.reach == QueryReach::Left ? l : either;
      EXPECT_TRUE(std::includes(allowed.begin(), allowed.end(), found.begin(), found.end()));
      if (row.paragraph_hits) {
        // The same documents and scores, with every paragraph of both sides, in order.
        const HitList kept = row.paragraph_hits(left, right, 0);
        EXPECT_EQ(documents_of(kept), found);
        std::map<uint32_t, int> score, kept_score;
        for (const HitRecord& h : row.hits(left, right, 0)) score[h.document] += h.score;
        for (const HitRecord& h : kept) kept_score[h.document] += h.score;
        EXPECT_EQ(kept_score, score);
        using Paragraphs = std::set<std::pair<uint32_t, uint16_t>>;
        Paragraphs sides;
        for (const HitList* side : {&left, &right})
          for (const HitRecord& h : *side) sides.insert({h.document, h.paragraph});
        std::vector<std::pair<uint32_t, uint16_t>> paragraphs;
        for (const HitRecord& h : kept) paragraphs.push_back({h.document, h.paragraph});
        EXPECT_TRUE(std::is_sorted(paragraphs.begin(), paragraphs.end()));
        EXPECT_EQ(Paragraphs(paragraphs.begin(), paragraphs.end()), sides);
      }
    }
  }
}

}  // namespace
}  // namespace qm
