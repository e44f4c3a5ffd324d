// The page-template engine; see page_template.h.
//
// The items come from the common reader (common/page_tags.h): each further copy of a
// T_Loop block hangs as the child of the closing item of the copy before it. The walks
// are iterative, so a long chain of copies costs no stack depth.
#include "searcher/page/page_template.h"

#include <cstdint>
#include <cstdio>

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

}  // namespace

PageTemplate PageTemplate::parse(std::string_view text) {
  PageTemplate tmpl;
  tmpl.items_ = page_tags_read(text, kSearchPageRules);
  return tmpl;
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

namespace {

// Names compare without regard to letter case; a name of another length differs at once.
bool same_name(std::string_view a, std::string_view b) {
  return a.size() == b.size() && string_icmp(a, b) == 0;
}

}  // namespace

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

bool PageTemplate::set_value(std::string_view name, std::string_view text) {
  if (name.empty()) return false;
  NameFills* f = fills_of(name);
  if (!f) return false;
  for (; f->next < f->items.size(); ++f->next) {
    TemplateItem& item = items_[f->items[f->next]];
    if (!item.value) {
      item.value = std::string(text);
      ++f->next;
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
  for (; f->next < f->items.size(); ++f->next) {
    TemplateItem& item = items_[f->items[f->next]];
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
  return copy;
}

void PageTemplate::clear() {
  items_.clear();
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
