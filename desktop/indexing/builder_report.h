// The index builder's reports in the language of the desktop's texts. The builder speaks
// English on its progress channel (status and failure lines that may hold paths and
// system error texts, in Big5 or UTF-8: progress_parser.h); the desktop shows them in its
// own language. Known
// sentences are put in the language's words with their parts (numbers, paths, reasons)
// kept; a reason is itself put in the language when it is a known one. An unknown
// sentence, and whatever follows a known one (a clause a newer builder adds), passes
// through as it came. Used by the index wizard and the index window; plain C++.
#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace qm {

// report: as the builder wrote it; language: "en" or "zh_TW". UTF-8 back.
std::string builder_report_shown(std::string_view report, std::string_view language);

// A progress panel that begins with the builder's last status (the status, or the status
// with the percent after it): that status put in the language, the rest kept. nullopt
// when the panel holds something else (a document's name), which is left as it is.
std::optional<std::string> builder_panel_shown(std::string_view panel, std::string_view status,
                                               std::string_view language);

}  // namespace qm
