// The reader of page templates; see page_tags.h.
//
// A T_Loop block is expanded while reading: at its closing tag the text from the opening
// tag on is read once more for each further copy, so the items of every copy stand in
// the vector one after the other.
#include "common/page_tags.h"

#include <algorithm>
#include <climits>

namespace qm {
namespace {

constexpr std::string_view kTagOpen = "<!%";
constexpr std::string_view kTagClose = "%!>";

bool starts_case_blind(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && string_nicmp(text, prefix, prefix.size()) == 0;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

std::string_view trim_blanks_tabs(std::string_view text) {
  size_t b = 0, e = text.size();
  while (b < e && (text[b] == ' ' || text[b] == '\t')) ++b;
  while (e > b && (text[e - 1] == ' ' || text[e - 1] == '\t')) --e;
  return text.substr(b, e - b);
}

// One tag's text (between "<!%" and "%!>") as an item; nullopt for a dropped tag
// (T_CONST without "=", SQL_CMD without "SELECT").
std::optional<PageItem> read_tag(std::string_view tag, const PageTagRules& rules) {
  auto blank = [&](char c) { return rules.blanks.find(c) != std::string_view::npos; };
  size_t b = 0, e = tag.size();
  while (b < e && blank(tag[b])) ++b;
  if (rules.trim_tag_end)
    while (e > b && blank(tag[e - 1])) --e;
  tag = tag.substr(b, e - b);

  PageItem item;
  if (!starts_case_blind(tag, "T_") && !starts_case_blind(tag, "/T_") &&
      !starts_case_blind(tag, "SQL")) {
    item.kind = PageItemKind::Value;
    item.name = std::string(tag.substr(0, rules.name_max));
    return item;
  }

  size_t i = 0;
  if (tag[0] == '/') {
    item.end = true;
    i = 1;
  }
  const size_t keyword_begin = i;
  while (i < tag.size() && !blank(tag[i]) && !is_digit(tag[i])) ++i;
  const std::string_view keyword =
      tag.substr(keyword_begin, std::min(i - keyword_begin, kPageKeywordMax));
  const size_t after_keyword = i;

  while (i < tag.size() && blank(tag[i])) ++i;
  int64_t count = 0;
  for (; i < tag.size() && is_digit(tag[i]); ++i)
    if (count <= INT32_MAX) count = count * 10 + (tag[i] - '0');
  item.count = static_cast<int32_t>(std::min<int64_t>(count, INT32_MAX));
  while (i < tag.size() && blank(tag[i])) ++i;
  const bool not_skip_all = starts_case_blind(tag.substr(i), "NOT_SKIP_ALL");

  const PageKeyword* found = page_keyword_find(keyword);
  if (!found) {
    // A "T_" or "SQL" word outside the table: a value item no name can reach.
    item.kind = PageItemKind::Value;
    return item;
  }
  item.kind = found->kind;
  item.name = std::string(found->name);
  switch (item.kind) {
    case PageItemKind::Loop:
      item.not_skip_all = !item.end && not_skip_all;
      break;
    case PageItemKind::Const:
      if (tag.find('=') == std::string_view::npos) return std::nullopt;
      item.value = std::string(trim_blanks_tabs(tag.substr(after_keyword)));
      break;
    case PageItemKind::SqlCmd: {
      const size_t select = string_find(tag, "SELECT");
      if (select == std::string_view::npos) return std::nullopt;
      item.value = std::string(tag.substr(select));
      break;
    }
    default:
      break;
  }
  return item;
}

// Reads a page's items: literal runs and tags linked in reading order, each loop block
// unrolled into its copies within the rules' limits.
class PageTagReader {
 public:
  PageTagReader(std::string_view text, const PageTagRules& rules, std::vector<PageRepeat>* repeats)
      : text_(text), rules_(rules), repeats_(repeats) {}

  std::vector<PageItem> read() {
    while (pos_ < text_.size()) {
      const size_t tag = text_.find(kTagOpen, pos_);
      const size_t close =
          tag == std::string_view::npos ? tag : text_.find(kTagClose, tag + kTagOpen.size());
      const bool text_to_end =
          tag == std::string_view::npos || (close == std::string_view::npos && rules_.unclosed_tag_is_text);
      append_literal(text_to_end ? text_.size() : tag);
      if (close == std::string_view::npos) break;
      const std::string_view tag_text = text_.substr(tag + kTagOpen.size(), close - tag - kTagOpen.size());
      pos_ = close + kTagClose.size();
      while (pos_ < text_.size() && rules_.dropped_after_tag.find(text_[pos_]) != std::string_view::npos) ++pos_;

      std::optional<PageItem> item = read_tag(tag_text, rules_);
      if (!item) continue;
      if (item->kind != PageItemKind::Loop)
        append(std::move(*item));
      else if (!item->end)
        open_loop(std::move(*item));
      else
        close_loop(std::move(*item));
    }
    return std::move(items_);
  }

 private:
  struct OpenBlock {
    int opening;     // index of the opening item
    size_t resume;   // text position just after the opening tag
    int64_t remaining;
  };

  // Appends an item, linked after the previous one (as a loop's first child, or as next).
  int append(PageItem item) {
    if (item.value) text_bytes_ += item.value->size();
    const int index = static_cast<int>(items_.size());
    items_.push_back(std::move(item));
    if (prev_ >= 0) {
      PageItem& p = items_[prev_];
      if (p.kind == PageItemKind::Loop && p.child < 0)
        p.child = index;
      else
        p.next = index;
    }
    prev_ = index;
    return index;
  }

  // The text from the reading position up to end, as a literal item unless empty.
  void append_literal(size_t end) {
    if (end <= pos_) return;
    std::string_view run = text_.substr(pos_, end - pos_);
    if (rules_.trim_literals) run = trim_blanks_tabs(run);
    if (run.empty()) return;
    PageItem literal;
    literal.value = std::string(run);
    append(std::move(literal));
  }

  // Counts a copy of the block off; whether one more is made.
  bool another_copy(OpenBlock& block) {
    return --block.remaining > 0 && copies_ < kPageMaxLoopCopies &&
           text_bytes_ < rules_.max_text_bytes && items_.size() + items_left_ < rules_.max_items;
  }

  // Whether the block [first, closing) may be left to be copied when needed (PageRepeat).
  bool repeatable(int first, int closing) const {
    if (!repeats_) return false;
    bool value = false;
    for (int j = first; j < closing; ++j) {
      const PageItemKind kind = items_[j].kind;
      if (kind == PageItemKind::Loop || kind == PageItemKind::Declare || kind == PageItemKind::None) return false;
      value = value || kind == PageItemKind::Value;
    }
    return value;
  }

  void open_loop(PageItem item) {
    if (open_.size() >= kPageMaxOpenLoops) {
      if (rules_.deep_loops_dropped)
        ++dropped_loops_;
      else
        append(std::move(item));
      return;
    }
    const int64_t count = item.count;
    const int opening = append(std::move(item));
    open_.push_back({opening, pos_, count});
    ++copies_;
  }

  void close_loop(PageItem item) {
    if (dropped_loops_ > 0) {
      --dropped_loops_;
      return;
    }
    if (open_.empty()) return;  // a closing T_Loop without an open block is ignored
    OpenBlock& block = open_.back();
    // The closing item carries its own block's flag, so the decision for the next copy
    // does not depend on blocks nested inside.
    item.not_skip_all = items_[block.opening].not_skip_all;
    const int closing = append(std::move(item));
    if (another_copy(block)) {
      // A block with no T_Loop item inside reads to the same items every time: its
      // further copies are copied from the first one, linked as reading them would link
      // them.
      const int first = block.opening + 1;
      bool flat = true;
      for (int j = first; j < closing && flat; ++j) flat = items_[j].kind != PageItemKind::Loop;
      if (!flat) {
        ++copies_;
        pos_ = block.resume;
        return;
      }
      if (repeatable(first, closing)) {
        // Counted as if made: the items and text they would add count towards the limits.
        size_t text = 0;
        for (int j = first; j <= closing; ++j)
          if (items_[j].value) text += items_[j].value->size();
        PageRepeat repeat{first, closing, 0};
        do {
          ++copies_;
          ++repeat.copies;
          items_left_ += size_t(closing - first + 1);
          text_bytes_ += text;
        } while (another_copy(block));
        repeats_->push_back(repeat);
        prev_ = block.opening;
        open_.pop_back();
        return;
      }
      do {
        ++copies_;
        for (int j = first; j <= closing; ++j) {
          PageItem copy = items_[j];
          copy.next = -1;
          copy.child = -1;
          append(std::move(copy));
        }
      } while (another_copy(block));
    }
    prev_ = block.opening;
    open_.pop_back();
  }

  const std::string_view text_;
  const PageTagRules& rules_;
  size_t pos_ = 0;
  std::vector<PageItem> items_;
  int prev_ = -1;
  size_t text_bytes_ = 0;
  std::vector<OpenBlock> open_;
  int copies_ = 0;
  int dropped_loops_ = 0;  // dropped opening tags whose closing tags are still to come
  std::vector<PageRepeat>* repeats_;  // null: every copy is made
  size_t items_left_ = 0;  // items of the copies left to be made
};

}  // namespace

std::vector<PageItem> page_tags_read(std::string_view text, const PageTagRules& rules,
                                     std::vector<PageRepeat>* repeats) {
  if (repeats) repeats->clear();
  return PageTagReader(text, rules, repeats).read();
}

}  // namespace qm
