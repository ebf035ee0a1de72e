#include "cli/amibroker_format.h"

#include <QFile>
#include <QString>
#include <stdexcept>

namespace tdwl::cli {

std::string AmiBrokerFormat(DateOrder order) {
  QFile file(QStringLiteral(":/amibroker/tdwl-%1.format")
                 .arg(QString::fromLatin1(DateOrderName(order).data(),
                                          qsizetype(DateOrderName(order).size()))));
  // Compiled in: a missing one is a build fault, not the user's.
  if (!file.open(QIODevice::ReadOnly)) throw std::logic_error("import definition not built in");
  return file.readAll().toStdString();
}

std::optional<std::string> AmiBrokerFormatFor(const DateFormats& formats) {
  const std::optional<DateOrder> order = ShortDateOrder(formats.short_date);
  if (!order) return std::nullopt;
  return AmiBrokerFormat(*order);
}

}  // namespace tdwl::cli
