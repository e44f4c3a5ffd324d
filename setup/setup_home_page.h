// Turning the installed home-page templates (index.htm, the search form, and sysadm.htm,
// the administration page) into final pages: their SearcherURL and SysadmURL tags get
// the addresses that vesprin.ini holds (keys Searcher and SystemAdm). Templates are read
// by the common reader (common/page_tags.h) with setup's rules: tags run from "<!%" to
// "%!>"; literal runs lose their leading and trailing blanks and tabs; value names are
// trimmed; T_Loop blocks are expanded while reading. The written page holds the texts
// only, no tags. Builds on common/page_tags.h, common/files.h, platform/atomic_file.h,
// setup_config.h and setup_messages.h; called by setupaid.cpp.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/ini.h"
#include "common/page_tags.h"

namespace qm {

using HomeItemKind = PageItemKind;
using HomeItem = PageItem;

// Names are bounded at 512 bytes, blocks nest at most 100 deep, and T_Loop blocks give at
// most 10,000 copies in one page, as in the searcher.
inline constexpr size_t kHomeNameMax = kPageKeywordMax;
inline constexpr size_t kHomeMaxNesting = kPageMaxOpenLoops;
inline constexpr int kHomeMaxLoopCopies = kPageMaxLoopCopies;

class HomePageTemplate {
 public:
  // Parses a page's bytes; an empty text gives an empty template.
  static HomePageTemplate parse(std::string_view text);
  // nullopt when the file cannot be read or is empty.
  static std::optional<HomePageTemplate> load(const std::string& path);

  // Every named-value item called name (any case) without a text gets a copy of text;
  // gives how many did. Items in T_Declare blocks are left.
  int set_value(std::string_view name, std::string_view text);
  // The page: the text of every item outside T_Declare blocks, in order (texts under
  // 3,999 bytes trimmed of blanks and tabs at both ends).
  std::string render() const;
  // Replaces path with the page safely; false (the old page whole) when it cannot.
  bool write(const std::string& path) const;

  const std::vector<HomeItem>& items() const { return items_; }
  bool empty() const { return items_.empty(); }

 private:
  template <typename Visit>
  void walk(Visit visit) const;
  std::vector<HomeItem> items_;
};

// Rewrites directory/index.htm and directory/sysadm.htm with the Searcher and SystemAdm
// values of the ini file, and the home page's DatabaseChoice with the form field that
// picks the databases to search (setup_database_choice). false (with a message naming
// the folder, the file or the key) when directory is not a directory, the ini file
// cannot be read (missing, saved as UTF-16), has no Searcher, or lists its databases
// under a misspelt [INDEX] (setup_databases_listed); a page that cannot be read gives its
// message and the other page is still done.
bool setup_modify_home_pages(std::string_view ini_path, std::string_view directory);

// The link of the administration page's SystemAdm value (its SysadmLink): "mailto:" and
// the value when it is a mail address (name@host with no scheme or path), else the
// value itself (a page's address).
std::string setup_admin_link(std::string_view admin);

// The form field "s" of the home page for the active databases of every [INDEX] section
// (in the order of their ids, each by its Description, else "Database <id>"): a hidden
// field for one (or, with none, database 1), else a list whose first choice, selected, is
// all of them.
std::string setup_database_choice(const IniTree& tree);
// Whether the tree lists an active database in [INDEX]. When it lists none: false with
// a message naming the file and the misspelt section that stands in [INDEX]'s place (a
// home page whose every search fails is not made), or, with no such section, true after
// a warning that searches fail until a database is listed.
bool setup_databases_listed(const IniTree& tree);

}  // namespace qm
