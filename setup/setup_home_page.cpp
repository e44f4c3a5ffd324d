// The home pages' templates, read by the common reader with setup's rules, filled and
// written; the rewriting of the two home pages. See setup_home_page.h.
#include "setup/setup_home_page.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "common/config.h"
#include "common/dbid.h"
#include "common/files.h"
#include "common/html.h"
#include "common/ini.h"
#include "common/strings.h"
#include "platform/atomic_file.h"
#include "setup/setup_config.h"
#include "setup/setup_messages.h"

namespace qm {
namespace {

constexpr size_t kMaxPageBytes = size_t(64) << 20;
// Texts of this many bytes or more (their NUL counted) are written untrimmed.
constexpr size_t kTrimLimit = 4000;

// Setup's reading rules: blanks and tabs around a tag's text and around literal runs go
// (a run left empty with them), as do blanks and CRs right after "%!>"; an unclosed tag
// is literal text; T_Loop tags nested deeper than the reader follows are dropped; copies
// stop once the page's texts reach 64 MiB or its items 4 Mi.
constexpr PageTagRules kHomePageRules{
    .blanks = " \t",
    .trim_tag_end = true,
    .name_max = kHomeNameMax,
    .dropped_after_tag = " \r",
    .trim_literals = true,
    .unclosed_tag_is_text = true,
    .deep_loops_dropped = true,
    .max_text_bytes = size_t(64) << 20,
    .max_items = size_t(1) << 22,
};

std::string_view trim_blanks_tabs(std::string_view text) {
  size_t b = 0, e = text.size();
  while (b < e && (text[b] == ' ' || text[b] == '\t')) ++b;
  while (e > b && (text[e - 1] == ' ' || text[e - 1] == '\t')) --e;
  return text.substr(b, e - b);
}

bool is_directory(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

HomePageTemplate HomePageTemplate::parse(std::string_view text) {
  HomePageTemplate tmpl;
  tmpl.items_ = page_tags_read(text, kHomePageRules);
  return tmpl;
}

std::optional<HomePageTemplate> HomePageTemplate::load(const std::string& path) {
  std::string text;
  if (!file_read_regular(path, text, kMaxPageBytes) || text.empty()) return std::nullopt;
  return parse(text);
}

// Visits every item outside T_Declare blocks, depth first (a loop's body before what
// follows it), with an explicit stack bounded like the parser's nesting.
template <typename Visit>
void HomePageTemplate::walk(Visit visit) const {
  if (items_.empty()) return;
  std::vector<int> pending;  // where to go on after a loop body
  int declare_depth = 0;
  int i = 0;
  while (i >= 0 || !pending.empty()) {
    if (i < 0) {
      i = pending.back();
      pending.pop_back();
      continue;
    }
    const HomeItem& item = items_[i];
    if (item.kind == HomeItemKind::Declare) {
      declare_depth += item.end ? (declare_depth > 0 ? -1 : 0) : 1;
    } else if (declare_depth == 0) {
      visit(item, static_cast<size_t>(i));
    }
    // A loop's body hangs below its opening item, each further copy below the closing
    // item of the copy before it.
    if (item.kind == HomeItemKind::Loop && item.child >= 0 &&
        (item.end || pending.size() < kHomeMaxNesting)) {
      if (!item.end) pending.push_back(item.next);
      i = item.child;
    } else {
      i = item.next;
    }
  }
}

int HomePageTemplate::set_value(std::string_view name, std::string_view text) {
  std::vector<size_t> targets;
  walk([&](const HomeItem& item, size_t index) {
    if (item.kind == HomeItemKind::Value && !item.value && string_icmp(item.name, name) == 0)
      targets.push_back(index);
  });
  for (size_t index : targets) items_[index].value = std::string(text);
  return static_cast<int>(targets.size());
}

std::string HomePageTemplate::render() const {
  std::string page;
  walk([&](const HomeItem& item, size_t) {
    if (!item.value || item.value->empty()) return;
    if (item.value->size() + 1 < kTrimLimit) page += trim_blanks_tabs(*item.value);
    else page += *item.value;
  });
  return page;
}

bool HomePageTemplate::write(const std::string& path) const {
  return atomic_replace(path, render());
}

std::string setup_database_choice(const IniTree& tree) {
  // The active databases of every INDEX section, as the searcher enumerates them.
  DatabaseIdSet ids;
  ids.reset(false);
  ids.load_index(tree);
  std::vector<std::pair<std::string, std::string>> databases;  // id, name
  for (uint16_t id : ids.ids()) {
    const std::string number = std::to_string(id);
    std::string name = tree.get_text("DB-" + number, "Description").value_or(std::string());
    if (name.empty()) name = "Database " + number;
    databases.emplace_back(number, name);
  }
  if (databases.size() < 2) {
    const std::string id = databases.empty() ? "1" : databases[0].first;
    return "<input type=hidden name=s value=\"" + id + "\">";
  }
  std::string all;
  for (const auto& [id, name] : databases) all += (all.empty() ? "" : ",") + id;
  std::string field = "<p><label>Search in: <select name=s id=s>\n<option value=\"" + all +
                      "\" selected>all databases</option>\n";
  for (const auto& [id, name] : databases)
    field += "<option value=\"" + id + "\">" + html_escape_value(name) + "</option>\n";
  return field + "</select></label></p>";
}

bool setup_databases_listed(const IniTree& tree) {
  DatabaseIdSet ids;
  ids.reset(false);
  ids.load_index(tree);
  if (ids.count() > 0) return true;
  // A misspelt [INDEX] would make a page whose every search fails; a file that lists no
  // database yet (an installation's first settings) is told so, and the pages are made.
  const std::string hint = config_section_hint(tree, "INDEX");
  if (!tree.has_section("INDEX") && !hint.empty()) {
    setup_message(kCapSetupError, kMsgNoIndexSection, tree.file_name() + hint);
    return false;
  }
  setup_message(kCapWarning, kMsgNoActiveDatabase, tree.file_name());
  return true;
}

std::string setup_admin_link(std::string_view admin) {
  // An address (name@host, no scheme, no path) is mailed to; anything else is a page.
  const size_t at = admin.find('@');
  const bool address = at != std::string_view::npos && at > 0 && at + 1 < admin.size() &&
                       admin.find_first_of(":/?# \t") == std::string_view::npos;
  return address ? "mailto:" + std::string(admin) : std::string(admin);
}

bool setup_modify_home_pages(std::string_view ini_path, std::string_view directory) {
  const std::string dir = setup_absolute_path(directory);
  if (!is_directory(dir.empty() ? "/" : dir)) {
    setup_message(kCapSetupError, kMsgNoHomeDir, dir.empty() ? std::string(directory) : dir);
    return false;
  }
  // Without the searcher's address the form would send every search to the home page
  // itself: a mistyped file or key is refused, naming it.
  const std::string ini = setup_absolute_path(ini_path);
  IniTree tree;
  if (!tree.load(ini)) {
    struct stat st {};
    const bool missing = ::stat(ini.c_str(), &st) != 0 && (errno == ENOENT || errno == ENOTDIR);
    setup_message(kCapSetupError, missing ? kMsgIniFileMissing : kMsgNoIniFile, ini);
    return false;
  }
  if (tree.utf16()) {
    setup_message(kCapSetupError, kMsgIniFileUtf16, tree.file_name());
    return false;
  }
  const std::string searcher = tree.get(kSetupSection, "Searcher").value_or(std::string());
  if (searcher.empty()) {
    setup_message(kCapSetupError, kMsgNoSearcherKey, tree.file_name());
    return false;
  }
  if (!setup_databases_listed(tree)) return false;
  const std::string admin = tree.get(kSetupSection, "SystemAdm").value_or(std::string());
  const std::string choice = setup_database_choice(tree);
  struct Page {
    const char* name;
    const char* message;
  };
  for (const Page& page : {Page{"/index.htm", kMsgNoSearchPage}, Page{"/sysadm.htm", kMsgNoAdminPage}}) {
    const std::string path = dir + page.name;
    auto tmpl = HomePageTemplate::load(path);
    if (!tmpl) {
      setup_message(kCapError, page.message, path);
      continue;
    }
    tmpl->set_value("SearcherURL", searcher);
    tmpl->set_value("DatabaseChoice", choice);
    tmpl->set_value("SysadmURL", admin);
    tmpl->set_value("SysadmLink", setup_admin_link(admin));
    tmpl->write(path);  // a page that cannot be written stays as it was
  }
  return true;
}

}  // namespace qm
