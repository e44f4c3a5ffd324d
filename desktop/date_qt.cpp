// Stored date texts in the locale's form (see date_qt.h).
#include "desktop/date_qt.h"

#include <QDateTime>
#include <QLocale>

#include "desktop/big5_qt.h"

namespace qm {
namespace {

// Reads a number of 1 to max_digits digits at text[at]; -1 when there is none.
int number_at(std::string_view text, size_t& at, size_t max_digits) {
  int value = 0;
  size_t digits = 0;
  while (at < text.size() && digits < max_digits && text[at] >= '0' && text[at] <= '9') {
    value = value * 10 + (text[at++] - '0');
    ++digits;
  }
  return digits == 0 ? -1 : value;
}

bool skip(std::string_view text, size_t& at, std::string_view what) {
  if (text.substr(at, what.size()) != what) return false;
  at += what.size();
  return true;
}

// The locale's short date with the year in full ("M/d/yy" becomes "M/d/yyyy").
QString date_format(const QLocale& locale) {
  QString f = locale.dateFormat(QLocale::ShortFormat);
  if (!f.contains(QLatin1String("yyyy"))) f.replace(QLatin1String("yy"), QLatin1String("yyyy"));
  return f;
}

// The locale's short time. CLDR's day period "B" (zh_TW "Bh:mm") is not one Qt writes:
// the morning/afternoon marker "AP" (上午/下午 there) stands for it.
QString time_format(const QLocale& locale) {
  QString f = locale.timeFormat(QLocale::ShortFormat);
  bool quoted = false;
  QString out;
  for (QChar c : f) {
    if (c == QLatin1Char('\'')) quoted = !quoted;
    if (!quoted && c == QLatin1Char('B')) {
      out += QLatin1String("AP");
      continue;
    }
    out += c;
  }
  return out;
}

}  // namespace

QString shown_date(std::string_view stored) {
  size_t at = 0;
  const int year = number_at(stored, at, 4);
  int month = -1, day = -1;
  if (year >= 1000 && skip(stored, at, "/")) month = number_at(stored, at, 2);
  if (month > 0 && skip(stored, at, "/")) day = number_at(stored, at, 2);
  const QDate date(year, month, day);
  if (day < 0 || !date.isValid()) return big5_to_qstring(std::string(stored));
  QLocale locale;
  // The C locale has no short form of its own worth showing: English (US) stands for it.
  if (locale.language() == QLocale::C) locale = QLocale(QLocale::English, QLocale::UnitedStates);
  if (at == stored.size()) return locale.toString(date, date_format(locale));

  // " AM hh:mm" or " PM hh:mm", 12 standing for 0 in the morning and for noon.
  bool pm = false;
  if (skip(stored, at, " AM "))
    pm = false;
  else if (skip(stored, at, " PM "))
    pm = true;
  else
    return big5_to_qstring(std::string(stored));
  const int hour = number_at(stored, at, 2);
  const int minute = skip(stored, at, ":") ? number_at(stored, at, 2) : -1;
  if (hour < 1 || hour > 12 || minute < 0 || minute > 59 || at != stored.size())
    return big5_to_qstring(std::string(stored));
  const QTime time(hour % 12 + (pm ? 12 : 0), minute);
  return locale.toString(QDateTime(date, time),
                         date_format(locale) + QLatin1Char(' ') + time_format(locale));
}

}  // namespace qm
