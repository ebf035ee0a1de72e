#pragma once

#include <cstdlib>
#include <string>
#include <vector>

#include "import/quote_line.h"
#include "import/run_context.h"

namespace tdwl::fuzz {

inline constexpr const char* kLineDate = "21/12/2024";
inline constexpr const char* kRunDate = "21122024";

// A run over one page already loaded: names come from a list in turn, every call is counted, and
// the lines and the fields behind them are kept.
class FuzzRun : public RunContext {
 public:
  FuzzRun(ColumnOrder order, std::string page, const std::vector<std::string>& names)
      : order_(order), names_(names) {
    scanner_.SetPage(std::move(page));
  }

  // The readers under test get their page loaded; a fetch would be a wrong turn.
  void FetchPage(const std::string&) override { std::abort(); }
  PageScanner& Scanner() override {
    ++calls;
    return scanner_;
  }
  const PortalAddress& Portal() const override { return portal_; }
  ColumnOrder Order() const override { return order_; }
  void CheckStop() override { ++calls; }
  std::string EnglishName(const std::string& symbol) override {
    ++calls;
    names_given.push_back(names_.empty() ? "" : names_[looked_up.size() % names_.size()]);
    looked_up.push_back(symbol);
    return names_given.back();
  }
  void TakeLineDate() override {
    ++calls;
    ++dates_taken;
  }
  void AppendQuoteLine(const QuoteFields& fields) override {
    ++calls;
    CheckStop();
    fields_appended.push_back(fields);
    dates_taken_at_append.push_back(dates_taken);
    lines.push_back(
        BuildQuoteLine(order_, fields, order_ == ColumnOrder::AmiBroker ? kLineDate : kRunDate));
  }

  long calls = 0;
  int dates_taken = 0;
  std::vector<int> dates_taken_at_append;
  std::vector<std::string> looked_up;
  std::vector<std::string> names_given;
  std::vector<QuoteFields> fields_appended;
  std::vector<std::string> lines;

 private:
  ColumnOrder order_;
  const std::vector<std::string>& names_;
  PageScanner scanner_;
  PortalAddress portal_ = DefaultPortal();
};

}  // namespace tdwl::fuzz
