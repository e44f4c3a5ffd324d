// HitRecord: the 20-byte record of one hit, the unit of every result list and of the
// keyword cache files (keyword_cache.h), with the combinations of the boolean operators
// (whose table is query_operators.h)
// and the collapse to one record per document that the evaluation (query_evaluate.h)
// applies. Lists are ordered by database id, then document (then paragraph, position).
//
// Stored layout, little-endian: u16 database id, 2 bytes not used, u32 document, u16
// paragraph, u16 position, u16 score, 2 bytes not used, i32 hit count (the property
// value once the property step has run).
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qm {

inline constexpr size_t kHitRecordSize = 20;
inline constexpr uint16_t kNoPosition = 0xFFFF;  // English hits carry no byte position

struct HitRecord {
  uint16_t database = 0;
  uint32_t document = 0;
  uint16_t paragraph = 0;
  uint16_t position = 0;
  uint16_t score = 0;
  int32_t hit_count = 0;  // later the document's property value

  bool operator==(const HitRecord&) const = default;
};

using HitList = std::vector<HitRecord>;

// Scores and hit counts add up without wrapping: they stop at their largest value.
inline uint16_t score_add(uint16_t a, uint32_t b) {
  const uint32_t sum = uint32_t(a) + b;
  return sum > 0xFFFF ? uint16_t(0xFFFF) : uint16_t(sum);
}
inline int32_t hit_count_add(int32_t a, int32_t b) {
  const int64_t sum = int64_t(a) + int64_t(b);
  if (sum > INT32_MAX) return INT32_MAX;
  if (sum < INT32_MIN) return INT32_MIN;
  return int32_t(sum);
}

// The record that stands for a document's hits: the fields of its last hit (in list
// order) with the hits' scores added up, stopping at the largest score. Every record
// made per document (the collapse below, and the searches that give one record per
// document straight away) is made by this rule.
inline HitRecord document_record(HitRecord last, uint64_t score) {
  last.score = score > 0xFFFF ? uint16_t(0xFFFF) : uint16_t(score);
  return last;
}

// Byte form of a list (n x 20 bytes) and back. Decoding needs a whole number of records.
void hits_encode(const HitList& hits, std::string& out);
bool hits_decode(std::string_view bytes, HitList& out);

// The combinations of two lists, one per operator (query_operators.h): same paragraph,
// same document, and not (every left record of a document that occurs on the right is
// dropped), or. The left list is consumed; the result is ordered like the inputs.
HitList hits_same_paragraph(HitList left, const HitList& right);
HitList hits_same_document(HitList left, const HitList& right);
HitList hits_and_not(HitList left, const HitList& right);
HitList hits_or(const HitList& left, const HitList& right);
// Or for an operand of the same-paragraph combination: hits_or merges a document's
// records pairwise, each pair keeping the left record's paragraph, so the right one's is
// lost and the records may leave paragraph order. Here records merge only within one
// paragraph: every paragraph of both sides stays, in order.
HitList hits_or_paragraphs(const HitList& left, const HitList& right);

// Runs of records of one database and document become one record each (document_record
// of the run's last record and the sum of the run's scores).
void hits_collapse_documents(HitList& hits);

}  // namespace qm
