// Which program's rules a common-library operation follows where the search engine and
// the desktop application differ: url_is_http and string_next_token (common/strings.h),
// file_exists (common/files.h), the progress marks (common/progress.h), the
// configuration loader (common/config.h, a Config carries its profile) and the database
// entry writers (common/dbini.h, through the Config they are handed). Every caller names
// the profile it runs under; nothing in the process switches it.
#pragma once

namespace qm {

enum class CommonProfile {
  SearchEngine,  // the search engine, the index builder, the hit viewer, setup
  Desktop,       // the desktop application and its helpers
};

}  // namespace qm
