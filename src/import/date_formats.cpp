#include "import/date_formats.h"

#include <QDateTime>
#include <QLocale>
#include <QString>

#include "import/char_filter.h"

namespace tdwl {

namespace {

bool IsDirectionMark(char16_t c) {
  return c == 0x200E || c == 0x200F || c == 0x061C || (c >= 0x202A && c <= 0x202E) ||
         (c >= 0x2066 && c <= 0x2069);
}

QString WithoutDirectionMarks(QString text) {
  text.removeIf([](QChar c) { return IsDirectionMark(c.unicode()); });
  return text;
}

DateFormats FormatsOf(const QLocale& locale) {
  if (locale.language() == QLocale::C) return DateFormats{};
  return DateFormats{WithoutDirectionMarks(locale.dateFormat(QLocale::ShortFormat)).toStdString(),
                     WithoutDirectionMarks(locale.timeFormat(QLocale::LongFormat)).toStdString()};
}

// The C locale formats with ASCII digits; the pattern carries the user's order and separators.
std::string Render(const QString& text) { return WithoutDirectionMarks(text).toStdString(); }

}  // namespace

DateFormats DateFormatsForLocale(std::string_view locale_name) {
  const QString name = QString::fromUtf8(locale_name.data(), qsizetype(locale_name.size()));
  if (name == "C" || name == "POSIX" || name.startsWith("C.")) return DateFormats{};
  return FormatsOf(QLocale(name));
}

DateFormats SystemDateFormats() { return FormatsOf(QLocale::system()); }

std::string ShortDateText(const DateFormats& formats, const LocalDateTime& when) {
  return Render(QLocale::c().toString(QDate(when.year, when.month, when.day),
                                      QString::fromStdString(formats.short_date)));
}

std::string LongTimeText(const DateFormats& formats, const LocalDateTime& when) {
  return Render(QLocale::c().toString(QTime(when.hour, when.minute, when.second),
                                      QString::fromStdString(formats.long_time)));
}

std::string DateDigits(const DateFormats& formats, const LocalDateTime& when) {
  return StripNonNumeric(ShortDateText(formats, when));
}

}  // namespace tdwl
