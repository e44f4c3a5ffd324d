// Dates as the windows show them. The system keeps dates as text in a few stored forms
// ("yyyy/mm/dd" of a mail, "yyyy/mm/dd AM|PM hh:mm" of the searcher's hits, the
// catalogue's last-index time and the mail files found); every window shows them in one
// form, the locale's short date (the year in full) and time (QLocale(), which the
// desktop's language sets), so a zh_TW user reads 下午 where the stored text says PM.
#pragma once
#include <QString>
#include <string_view>

namespace qm {

// stored: one of the forms above; anything else ("????/??/??", "") is shown as it is.
QString shown_date(std::string_view stored);

}  // namespace qm
