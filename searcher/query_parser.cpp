// Query parsing: keyword text to normalised expression to term table (see query_parser.h).
#include "searcher/query_parser.h"

#include <cstdio>

#include "common/strings.h"

namespace qm {
namespace {

bool starts_big5_pair(std::string_view text, size_t i) {
  return i + 1 < text.size() &&
         big5_is_pair(static_cast<unsigned char>(text[i]), static_cast<unsigned char>(text[i + 1]));
}

// A token counts as a word when it opens with an ASCII letter, an ASCII digit or a valid Big5
// pair; every other token is looked up as an operator.
bool starts_word(std::string_view token) {
  return !token.empty() &&
         (is_alnum_ascii(static_cast<unsigned char>(token[0])) || starts_big5_pair(token, 0));
}

// The kind of the previous token kept in the output.
enum class Prev { None, Word, Open, Close, Binary };

Prev kind_of(const QueryOperator& op) {
  if (op.op == QueryOp::Open) return Prev::Open;
  if (op.op == QueryOp::Close) return Prev::Close;
  return Prev::Binary;
}

Prev kind_of_last(const std::string& out) {
  if (out.empty()) return Prev::None;
  // Operator bytes are below 0x40, so never a Big5 trail byte.
  const QueryOperator* op = query_operator_of_text(out.back());
  return op ? kind_of(*op) : Prev::Word;
}

}  // namespace

// Only the exact text "1" switches h, f and l on, and an empty value leaves them off. The value c
// carries two flags, "1" for the category filter and "9" for the word-boundary check, so the two
// are never on together.
QueryFlags query_flags_from_request(std::string_view h, std::string_view f, std::string_view c,
                                    std::string_view l) {
  QueryFlags flags;
  flags.homophone = h == "1";
  flags.fault_tolerant = f == "1";
  flags.category_filter = c == "1";
  flags.lexicon = l == "1";
  flags.word_boundary = c == "9";
  return flags;
}

// Scanning stops at the first control byte or broken pair and erases from there: "ab", then byte
// 1, then "cd" becomes "ab". A valid pair is stepped over whole, so its trail byte is never read
// as ASCII.
void query_cut_invalid(std::string& text) {
  size_t i = 0;
  while (i < text.size()) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 32) break;
    if (c >= 0x80) {
      if (!starts_big5_pair(text, i)) break;
      i += 2;
    } else {
      ++i;
    }
  }
  text.erase(i);
}

// ASCII letter-or-digit pieces and single blanks are gathered into one token, so an English phrase
// comes out whole. The first other piece ends the gathering. It becomes the token only when
// nothing was gathered; otherwise p stays before it and the next call hands it out.
const char* query_next_word(const char* pos, std::string& token) {
  token.clear();
  if (!pos) return nullptr;
  std::string piece;
  std::string collected;
  bool any = false;
  const char* p = pos;
  for (;;) {
    const char* next = string_next_word(p, piece, 30);
    if (!next) break;
    if (is_alnum_ascii(static_cast<unsigned char>(piece[0])) || piece == " ") {
      collected += piece;
      any = true;
      p = next;
      continue;
    }
    if (!any) {  // the stopping piece is the token itself
      token = piece;
      p = next;
    }
    break;
  }
  if (any) token = std::move(collected);
  if (token.empty()) return nullptr;
  if (token.size() > kQueryTokenLimit) token.resize(kQueryTokenLimit);
  while (!token.empty() && token.back() == ' ') token.pop_back();
  // Nothing but blanks left: the reading ends with this token.
  const char* rest = p;
  while (*rest == ' ') ++rest;
  if (*rest == '\0') p = rest;
  return p;
}

// The output is rebuilt token by token, with prev, depth and words as the state. The reserve
// leaves room for implicit operators and for the closing brackets added at the end.
bool query_parse(std::string& keywords) {
  query_cut_invalid(keywords);
  std::string out;
  out.reserve(keywords.size() * 2 + 20);
  int depth = 0;
  int words = 0;
  Prev prev = Prev::None;

  // Drops an empty group or a dangling operator at the end of the output.
  auto drop_last = [&]() {
    // Removing a "(" lowers depth, so the closing brackets added at the end still match.
    if (kind_of_last(out) == Prev::Open) --depth;
    out.pop_back();
    prev = kind_of_last(out);
  };

  std::string token;
  const char* p = keywords.c_str();
  while ((p = query_next_word(p, token)) != nullptr) {
    string_trim(token, " ");
    if (token.empty()) continue;

    const bool word = starts_word(token);
    const QueryOperator* op = nullptr;
    if (word) {
      if (static_cast<unsigned char>(token[0]) >= 0x80 && token.size() > kChineseWordBytes)
        token.resize(kChineseWordBytes);
    } else {
      op = query_operator_typed(token[0]);
      if (!op) continue;
      if (op->op == QueryOp::Close && depth == 0) continue;
      if (op->op == QueryOp::Open && depth >= kMaxQueryDepth) continue;
      // Example: "- apple" parses to "apple".
      if (op->binary() && words == 0) continue;  // no binary operator before the first word
    }

    if (!word) {
      const Prev kind = kind_of(*op);
      // Of two binary operators in a row the later is kept, so "a + * b" gives "a*b". Before ")"
      // the operator goes, so "(a +)" gives "(a)".
      if (prev == Prev::Binary && (kind == Prev::Binary || kind == Prev::Close)) {
        out.pop_back();  // the new operator (or the closing of the group) replaces it
        prev = kind_of_last(out);
      } else if (prev == Prev::Open && kind == Prev::Close) {
        // Example: "a () b" first gives "a&(", then "a&", and the next word follows the kept "&"
        // to make "a&b".
        drop_last();  // empty group
        continue;
      } else if (prev == Prev::Open && kind == Prev::Binary) {
        continue;
      } else if ((prev == Prev::Word || prev == Prev::Close) && kind == Prev::Open) {
        out += query_operator(kImplicitQueryOp).text;
      }
      out += op->text;
      depth += kind == Prev::Open ? 1 : kind == Prev::Close ? -1 : 0;
      prev = kind;
    } else {
      // Words with only blanks between them get the implicit paragraph operator, so two Big5 words
      // separated by a blank become word&word.
      if (prev == Prev::Word || prev == Prev::Close) out += query_operator(kImplicitQueryOp).text;
      out += token;
      ++words;
      prev = Prev::Word;
    }
  }

  // End of the text: dangling operators and empty groups go, open groups are closed.
  while (prev == Prev::Binary || prev == Prev::Open) drop_last();
  // Example: "(a*(b" becomes "(a*(b))".
  out.append(size_t(depth), query_operator(QueryOp::Close).text);
  keywords = std::move(out);
  // Returns false when nothing survives; for example, "+ - ()" leaves an empty expression.
  return words > 0;
}

// Each token of an expression as query_parse leaves it becomes one term. An operator byte finds
// its row; anything else is a word. Chinese words are counted so homophone slots can follow them
// in table order.
QueryTermTable term_table_build(const std::string& expression) {
  QueryTermTable table;
  std::string token;
  const char* p = expression.c_str();
  while ((p = query_next_word(p, token)) != nullptr) {
    string_trim(token, " ");
    if (token.empty()) continue;
    QueryTerm term;
    term.op = query_operator_of_text(token[0]);
    if (!term.op) {
      term.text = token;
      if (static_cast<unsigned char>(token[0]) >= 0x80) {
        if (term.text.size() > kChineseWordBytes) term.text.resize(kChineseWordBytes);
        ++table.chinese_words;
      } else {
        string_upper_big5(term.text);
      }
    }
    table.terms.push_back(std::move(term));
  }
  return table;
}

std::string url_escape_keyword(std::string_view text, std::string_view user_agent) {
  static constexpr std::string_view kEscaped = "!@#$%^&*()|\\/+";
  const bool msie = user_agent.find("MSIE") != std::string_view::npos;
  std::string out;
  char buffer[8];
  for (size_t i = 0; i < text.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (starts_big5_pair(text, i)) {
      if (msie) {
        out.append(text.substr(i, 2));
      } else {
        // The pair A4 40 becomes "%A4%40"; the eight-byte buffer holds those six characters and
        // the terminator.
        std::snprintf(buffer, sizeof buffer, "%%%02X%%%02X", c, static_cast<unsigned char>(text[i + 1]));
        out += buffer;
      }
      // The trail byte was already written with its lead, so it is skipped. Otherwise a trail byte
      // such as 0x5C would be handled again as a backslash.
      ++i;
    } else if ((c >= 0x80 && !msie) || kEscaped.find(char(c)) != std::string_view::npos) {
      std::snprintf(buffer, sizeof buffer, "%%%02X", c);
      out += buffer;
    } else if (c == ' ') {
      // '+' is in the escaped set, so a typed plus becomes "%2B" and stays distinct from a blank.
      out += '+';
    } else {
      out += char(c);
    }
  }
  return out;
}

}  // namespace qm
