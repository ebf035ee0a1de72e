// The exchange's weekend in Riyadh time, and the day order of short date formats.
#include <gtest/gtest.h>

#include "import/date_formats.h"
#include "import/date_order.h"
#include "import/exchange_week.h"

namespace tdwl {
namespace {

using namespace std::chrono;
using namespace std::chrono_literals;

struct WeekendCase {
  const char* riyadh;  // the same instant on Riyadh's clock, for the test's output
  sys_seconds utc;
  weekday day;
  bool weekend;
};

void PrintTo(const WeekendCase& c, std::ostream* os) { *os << c.riyadh; }

class ExchangeWeekend : public ::testing::TestWithParam<WeekendCase> {};

TEST_P(ExchangeWeekend, FollowsRiyadhsClockNotUtcs) {
  const WeekendCase& c = GetParam();
  EXPECT_EQ(ExchangeWeekday(c.utc), c.day);
  EXPECT_EQ(IsExchangeWeekend(c.utc), c.weekend);
}

// Every instant around a midnight in Riyadh, which is 21:00 UTC of the day before.
INSTANTIATE_TEST_SUITE_P(
    AroundMidnight, ExchangeWeekend,
    ::testing::Values(
        WeekendCase{"Thu 2024-12-19 00:00:00", sys_days{2024y / 12 / 18} + 21h, Thursday, false},
        WeekendCase{"Thu 2024-12-19 23:59:59", sys_days{2024y / 12 / 19} + 20h + 59min + 59s,
                    Thursday, false},
        WeekendCase{"Fri 2024-12-20 00:00:00", sys_days{2024y / 12 / 19} + 21h, Friday, true},
        WeekendCase{"Fri 2024-12-20 23:59:59", sys_days{2024y / 12 / 20} + 20h + 59min + 59s,
                    Friday, true},
        WeekendCase{"Sat 2024-12-21 00:00:00", sys_days{2024y / 12 / 20} + 21h, Saturday, true},
        WeekendCase{"Sat 2024-12-21 23:59:59", sys_days{2024y / 12 / 21} + 20h + 59min + 59s,
                    Saturday, true},
        WeekendCase{"Sun 2024-12-22 00:00:00", sys_days{2024y / 12 / 21} + 21h, Sunday, false},
        WeekendCase{"Sun 2024-12-22 00:00:01", sys_days{2024y / 12 / 21} + 21h + 1s, Sunday, false},
        // Midsummer: still three hours, no daylight saving.
        WeekendCase{"Fri 2025-07-04 00:00:00", sys_days{2025y / 7 / 3} + 21h, Friday, true},
        WeekendCase{"Thu 2025-07-03 23:59:59", sys_days{2025y / 7 / 3} + 20h + 59min + 59s,
                    Thursday, false}));

TEST(ExchangeWeekendText, NamesRiyadhsDateAndDay) {
  // Thursday evening in UTC is already Friday in Riyadh.
  EXPECT_EQ(WeekendSkipText(sys_days{2024y / 12 / 19} + 21h + 30min),
            "2024-12-20 is a Friday in Riyadh, the exchange's weekend: no file written");
  EXPECT_EQ(WeekendSkipText(sys_days{2024y / 12 / 21} + 20h),
            "2024-12-21 is a Saturday in Riyadh, the exchange's weekend: no file written");
}

struct OrderCase {
  const char* pattern;
  std::optional<DateOrder> order;
};

TEST(ShortDateOrder, ReadsTheOrderOfDayMonthAndYear) {
  for (const OrderCase& c : {
           OrderCase{"dd/MM/yyyy", DateOrder::DayMonthYear},
           OrderCase{"d.M.yy", DateOrder::DayMonthYear},
           OrderCase{"M/d/yyyy", DateOrder::MonthDayYear},
           OrderCase{"MM-dd-yy", DateOrder::MonthDayYear},
           OrderCase{"yyyy-MM-dd", DateOrder::YearMonthDay},
           OrderCase{"yy/M/d", DateOrder::YearMonthDay},
           // Weekday names and quoted text are no day.
           OrderCase{"dddd, MMMM d, yyyy", DateOrder::MonthDayYear},
           OrderCase{"'day' d 'of' MMM yyyy", DateOrder::DayMonthYear},
           OrderCase{"yyyy'年'M'月'd'日'", DateOrder::YearMonthDay},
           OrderCase{"d/yyyy/MM", std::nullopt},
           OrderCase{"MM/yyyy", std::nullopt},
           OrderCase{"", std::nullopt},
       }) {
    EXPECT_EQ(ShortDateOrder(c.pattern), c.order) << c.pattern;
  }
}

TEST(ShortDateOrder, OfTheRegionalFormatsUsersHave) {
  struct LocaleCase {
    const char* locale;
    DateOrder order;
  };
  for (const LocaleCase& c :
       {LocaleCase{"ar_SA", DateOrder::DayMonthYear}, LocaleCase{"en_GB", DateOrder::DayMonthYear},
        LocaleCase{"de_DE", DateOrder::DayMonthYear}, LocaleCase{"en_US", DateOrder::MonthDayYear},
        LocaleCase{"ja_JP", DateOrder::YearMonthDay}, LocaleCase{"C", DateOrder::DayMonthYear}}) {
    const std::string pattern = DateFormatsForLocale(c.locale).short_date;
    EXPECT_EQ(ShortDateOrder(pattern), c.order) << c.locale << ": " << pattern;
  }
  EXPECT_EQ(DateOrderName(DateOrder::DayMonthYear), "dmy");
  EXPECT_EQ(DateOrderName(DateOrder::MonthDayYear), "mdy");
  EXPECT_EQ(DateOrderName(DateOrder::YearMonthDay), "ymd");
}

}  // namespace
}  // namespace tdwl
