// The page-template engine; see page_template.h.
//
// The items come from the common reader (common/page_tags.h): each further copy of a
// T_Loop block hangs as the child of the closing item of the copy before it. The walks
// are iterative, so a long chain of copies costs no stack depth.
#include "searcher/page/page_template.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <iterator>

#include "common/files.h"
#include "common/progress.h"
#include "common/strings.h"

namespace qm {
namespace {

// The searcher's reading rules: blanks after "<!%" are skipped, the rest of a value tag
// is its name as written; CRs right after "%!>" are dropped; literal text stays as
// written; an unclosed tag ends the template; an opening T_Loop tag beyond the open
// blocks followed stays an item.
constexpr PageTagRules kSearchPageRules{
    .blanks = " ",
    .trim_tag_end = false,
    .name_max = std::string_view::npos,
    .dropped_after_tag = "\r",
    .trim_literals = false,
    .unclosed_tag_is_text = false,
    .deep_loops_dropped = false,
    .max_text_bytes = SIZE_MAX,
    .max_items = SIZE_MAX,
};

bool is_loop_close(const TemplateItem& item) {
  return item.kind == TemplateItemKind::Loop && item.end;
}

// Names compare without regard to letter case; a name of another length differs at once.
bool same_name(std::string_view a, std::string_view b) {
  return a.size() == b.size() && string_icmp(a, b) == 0;
}

}  // namespace

PageTemplate PageTemplate::parse(std::string_view text) {
  PageTemplate tmpl;
  // A block of 100 copies is mostly filled a page's few records deep: its copies are made
  // as the fills reach them instead of all while reading.
  std::vector<PageRepeat> repeats;
  tmpl.items_ = page_tags_read(text, kSearchPageRules, &repeats);
  for (const PageRepeat& r : repeats) tmpl.repeats_.push_back({r.first, r.closing, r.closing, r.copies});
  return tmpl;
}

const std::vector<TemplateItem>& PageTemplate::items() const {
  make_all_copies();
  return items_;
}

void PageTemplate::make_copy(size_t repeat) const {
  Repeat& r = repeats_[repeat];
  if (r.left <= 0) return;
  --r.left;
  // Linked as reading the block again links it: the copy's first item below the closing
  // item of the copy before, the rest one after the other; a value tag without a value.
  int prev = r.last;
  const int copy_first = int(items_.size());
  for (int j = r.first; j <= r.closing; ++j) {
    TemplateItem copy = items_[size_t(j)];
    copy.next = -1;
    copy.child = -1;
    if (copy.kind == TemplateItemKind::Value) copy.value.reset();
    const int index = int(items_.size());
    items_.push_back(std::move(copy));
    if (prev == r.last)
      items_[size_t(prev)].child = index;
    else
      items_[size_t(prev)].next = index;
    prev = index;
  }
  r.last = prev;
  if (!indexed_) return;
  const int mark = mark_of(repeat);
  for (int j = copy_first; j < int(items_.size()); ++j) {
    if (items_[size_t(j)].kind != TemplateItemKind::Value) continue;
    // The copy's item belongs to the fills of the item it was copied from.
    const std::string& name = items_[size_t(r.first + (j - copy_first))].name;
    for (NameFills& f : fills_) {
      if (!same_name(f.name, name)) continue;
      // The mark is sought from the end (what follows the block is mostly short, what
      // was filled before it grows with every copy). No mark: the fills never reach the
      // block (a declaration block holds it).
      const auto from_end = std::find(f.items.rbegin(), f.items.rend() - std::ptrdiff_t(f.next), mark);
      if (from_end != f.items.rend() - std::ptrdiff_t(f.next)) f.items.insert(std::prev(from_end.base()), j);
      break;
    }
  }
}

void PageTemplate::make_all_copies() const {
  for (size_t r = 0; r < repeats_.size(); ++r)
    while (repeats_[r].left > 0) make_copy(r);
}

template <typename Visit>
void PageTemplate::walk(bool render_mode, Visit visit) const {
  if (items_.empty()) return;
  std::vector<int> pending;  // "next" items waiting while a child chain is walked
  int i = 0;
  for (;;) {
    if (i < 0) {
      if (pending.empty()) return;
      i = pending.back();
      pending.pop_back();
      continue;
    }
    const TemplateItem& item = items_[i];
    if (item.kind == TemplateItemKind::Declare && !item.end) {
      int j = item.next;
      while (j >= 0 && !(items_[j].kind == TemplateItemKind::Declare && items_[j].end))
        j = items_[j].next;
      if (j < 0) return;  // an unclosed declaration block reaches to the end
      i = items_[j].next;
      continue;
    }
    if (!visit(i)) return;
    if (item.kind == TemplateItemKind::Loop && item.child >= 0 &&
        !(render_mode && block_skipped(item.not_skip_all, item.child))) {
      if (item.next >= 0) pending.push_back(item.next);
      i = item.child;
    } else {
      i = item.next;
    }
  }
}

bool PageTemplate::block_skipped(bool not_skip_all, int first) const {
  bool any = false, any_filled = false, any_unfilled = false;
  for (int j = first; j >= 0 && !is_loop_close(items_[j]); j = items_[j].next) {
    const TemplateItem& item = items_[j];
    if (item.kind != TemplateItemKind::Value) continue;
    any = true;
    (item.value ? any_filled : any_unfilled) = true;
  }
  return not_skip_all ? (any && !any_filled) : any_unfilled;
}

PageTemplate::NameFills* PageTemplate::fills_of(std::string_view name) {
  // Names are mostly spelled the same way each time: the same bytes give the same name
  // at once (no other name is case-blind equal to it, or the group would not exist).
  auto find = [&](std::string_view n) -> NameFills* {
    for (NameFills& f : fills_)
      if (f.name == n) return &f;
    for (NameFills& f : fills_)
      if (same_name(f.name, n)) return &f;
    return nullptr;
  };
  if (!indexed_) {
    walk(false, [&](int i) {
      const TemplateItem& item = items_[i];
      if (item.kind == TemplateItemKind::Loop && item.end) {
        // The last copy made of a repeated block: the copies to come are its mark in
        // the fills of each name the block holds.
        for (size_t r = 0; r < repeats_.size(); ++r) {
          if (repeats_[r].last != i || repeats_[r].left <= 0) continue;
          for (int j = repeats_[r].first; j < repeats_[r].closing; ++j) {
            if (items_[j].kind != TemplateItemKind::Value) continue;
            NameFills* f = find(items_[j].name);
            if (f && (f->items.empty() || f->items.back() != mark_of(r))) f->items.push_back(mark_of(r));
          }
        }
        return true;
      }
      if (item.kind != TemplateItemKind::Value) return true;
      NameFills* f = find(item.name);
      if (!f) f = &fills_.emplace_back(NameFills{item.name, {}, 0});
      f->items.push_back(i);
      return true;
    });
    indexed_ = true;
  }
  return find(name);
}

int PageTemplate::next_fill(NameFills& f) {
  while (f.next < f.items.size()) {
    const int i = f.items[f.next];
    if (i >= 0) return i;
    // A repeated block's copies to come: the next one is made (its items go before the
    // mark), or, none left, the mark is passed.
    const size_t r = size_t(-2 - i);
    if (repeats_[r].left > 0)
      make_copy(r);
    else
      ++f.next;
  }
  return -1;
}

bool PageTemplate::set_value(std::string_view name, std::string_view text) {
  if (name.empty()) return false;
  NameFills* f = fills_of(name);
  if (!f) return false;
  for (int i; (i = next_fill(*f)) >= 0;) {
    ++f->next;
    TemplateItem& item = items_[size_t(i)];
    if (!item.value) {
      item.value = std::string(text);
      return true;
    }
  }
  return false;
}

int PageTemplate::set_all(std::string_view name, std::string_view text) {
  if (name.empty()) return 0;
  NameFills* f = fills_of(name);
  if (!f) return 0;
  int filled = 0;
  for (int i; (i = next_fill(*f)) >= 0;) {
    ++f->next;
    TemplateItem& item = items_[size_t(i)];
    if (!item.value) {
      item.value = std::string(text);
      ++filled;
    }
  }
  return filled;
}

std::optional<std::string> PageTemplate::get_const(std::string_view name) const {
  for (const TemplateItem& item : items_) {
    if (item.kind != TemplateItemKind::Const || !item.value) continue;
    size_t eq = item.value->find('=');
    if (eq == std::string::npos) continue;
    if (string_icmp(std::string_view(*item.value).substr(0, eq), name) == 0)
      return item.value->substr(eq + 1);
  }
  return std::nullopt;
}

void PageTemplate::render() {
  std::string page;
  walk(true, [&](int i) {
    const TemplateItem& item = items_[i];
    if (item.value) page += *item.value;
    return true;
  });
  page_ = std::move(page);
}

bool PageTemplate::write(const std::string* path) {
  if (!page_) render();
  if (page_->empty()) return true;
  if (path) return file_write_all(*path, *page_, true) == 1;
  std::FILE* out = prog_output();
  bool ok = std::fwrite(page_->data(), 1, page_->size(), out) == page_->size();
  return std::fflush(out) == 0 && ok;
}

PageTemplate PageTemplate::clone() const {
  PageTemplate copy;
  copy.items_ = items_;
  copy.repeats_ = repeats_;
  return copy;
}

void PageTemplate::clear() {
  items_.clear();
  repeats_.clear();
  page_.reset();
  indexed_ = false;
  fills_.clear();
}

std::optional<PageTemplate> tmpl_load(const std::string& path,
                                      std::optional<std::string_view> text) {
  std::string file_text;
  if (!text) {
    if (path.empty() || !file_read_all(path, file_text)) return std::nullopt;
    text = file_text;
  }
  if (text->empty()) return std::nullopt;
  PageTemplate tmpl = PageTemplate::parse(*text);
  if (tmpl.empty()) return std::nullopt;
  return tmpl;
}

PageTemplate tmpl_parse(std::string_view text) { return PageTemplate::parse(text); }

int tmpl_set_value(PageTemplate& tmpl, std::string_view name, std::string_view text) {
  return tmpl.set_value(name, text) ? 1 : 0;
}

int tmpl_set_value_number(PageTemplate& tmpl, std::string_view name, int32_t number) {
  return tmpl_set_value(tmpl, name, std::to_string(number));
}

int tmpl_set_text(PageTemplate& tmpl, std::string_view name, std::string_view text) {
  return tmpl.set_all(name, text);
}

int tmpl_set_number(PageTemplate& tmpl, std::string_view name, int32_t number) {
  return tmpl.set_all(name, std::to_string(number));
}

int tmpl_get_const(const PageTemplate& tmpl, std::string_view name, std::string& out) {
  auto value = tmpl.get_const(name);
  if (!value) return 0;
  out = std::move(*value);
  return 1;
}

void tmpl_render(PageTemplate& tmpl) { tmpl.render(); }

bool tmpl_render_file(PageTemplate& tmpl, const std::string* file) { return tmpl.write(file); }

void tmpl_free(PageTemplate& tmpl) { tmpl.clear(); }

PageTemplate tmpl_clone(const PageTemplate& tmpl) { return tmpl.clone(); }

}  // namespace qm
