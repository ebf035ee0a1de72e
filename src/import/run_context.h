#pragma once

#include <stdexcept>
#include <string>

#include "import/page_scanner.h"
#include "import/portal_address.h"
#include "import/quote_fields.h"
#include "import/quote_line.h"

namespace tdwl {

// Thrown at a checkpoint once a stop was requested; the run then ends without a trace.
class RunStopped : public std::exception {
 public:
  const char* what() const noexcept override { return "stop requested"; }
};

// What the page readers use of the run they read for.
class RunContext {
 public:
  virtual ~RunContext() = default;

  // One GET; the body replaces the scanner's page. Throws on failure, RunStopped on a stop.
  virtual void FetchPage(const std::string& url) = 0;
  virtual PageScanner& Scanner() = 0;
  virtual const PortalAddress& Portal() const = 0;
  virtual ColumnOrder Order() const = 0;

  // Throws RunStopped when a stop was requested.
  virtual void CheckStop() = 0;
  // The company's English name (MetaStock order); throws on a database error.
  virtual std::string EnglishName(const std::string& symbol) = 0;
  // AmiBroker order: the date that the next appended line carries is taken now.
  virtual void TakeLineDate() = 0;
  // Checks the stop request, then appends one line in the run's column order.
  virtual void AppendQuoteLine(const QuoteFields& fields) = 0;
};

}  // namespace tdwl
