#pragma once

#include <map>
#include <string>
#include <vector>

#include "import/quote_line.h"
#include "import/run_context.h"

namespace tdwl::testing {

// A run that reads one page already loaded, dates lines "D1", "D2", ... (AmiBroker) or "RUN"
// (MetaStock), and keeps the lines and the name lookups it was asked for.
class RecordingRun : public RunContext {
 public:
  RecordingRun(ColumnOrder order, std::string page, std::map<std::string, std::string> names = {})
      : order_(order), names_(std::move(names)) {
    scanner_.SetPage(std::move(page));
  }

  void FetchPage(const std::string& url) override { fetched.push_back(url); }
  PageScanner& Scanner() override { return scanner_; }
  const PortalAddress& Portal() const override { return portal_; }
  ColumnOrder Order() const override { return order_; }
  void CheckStop() override {
    if (stop_after_lines >= 0 && int(lines.size()) >= stop_after_lines) throw RunStopped();
  }
  std::string EnglishName(const std::string& symbol) override {
    looked_up.push_back(symbol);
    auto it = names_.find(symbol);
    return it == names_.end() ? "" : it->second;
  }
  void TakeLineDate() override { line_date_ = "D" + std::to_string(++dates_taken_); }
  void AppendQuoteLine(const QuoteFields& fields) override {
    CheckStop();
    lines.push_back(
        BuildQuoteLine(order_, fields, order_ == ColumnOrder::AmiBroker ? line_date_ : "RUN"));
  }

  std::vector<std::string> lines;
  std::vector<std::string> looked_up;
  std::vector<std::string> fetched;
  int stop_after_lines = -1;

 private:
  ColumnOrder order_;
  std::map<std::string, std::string> names_;
  PageScanner scanner_;
  PortalAddress portal_ = DefaultPortal();
  std::string line_date_;
  int dates_taken_ = 0;
};

}  // namespace tdwl::testing
