// The request values that switch the search variants on (h, f, c and l), as the query
// parser, the word searches and the keyword cache read them. Apart from query_parser.h so
// that callers outside the search engine (the desktop's property filter, through
// keyword_cache_files.h) name the flags without the parser. Implemented in
// query_parser.cpp.
#pragma once
#include <string_view>

namespace qm {

struct QueryFlags {
  bool homophone = false;        // h "1": homophone alternatives of Chinese characters
  bool fault_tolerant = false;   // f "1": missing characters, fuzzy English words
  bool category_filter = false;  // c "1": lexicon groups filtered by category bits
  bool lexicon = false;          // l "1": lexicon expansion
  bool word_boundary = false;    // c "9": drop Chinese hits that cut a dictionary word
};

// Flags from the request values h, f, c and l (a missing value is the empty text).
QueryFlags query_flags_from_request(std::string_view h, std::string_view f, std::string_view c,
                                    std::string_view l);

}  // namespace qm
