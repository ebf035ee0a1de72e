// Each common failure reaches the host with its kind, whatever its technical text says.
#include <gtest/gtest.h>

#include "import/run_fixture.h"
#include "loopback_port.h"

namespace tdwl {
namespace {

using namespace tdwl::testing;

enum class Setup { PortalFault, ForeignPage, Refused, TimeUp, NoFolder, NoDatabase };

struct KindRow {
  const char* name;
  Setup setup;
  Fault fault;
  ColumnOrder order;
  FailureKind kind;
};

void PrintTo(const KindRow& row, std::ostream* os) { *os << row.name; }

const KindRow kRows[] = {
    {"Refused", Setup::Refused, {}, ColumnOrder::AmiBroker, FailureKind::Connection},
    {"ResetMidBody", Setup::PortalFault, Fault::ResetMidBody(), ColumnOrder::MetaStock,
     FailureKind::Connection},
    {"TimeUp", Setup::TimeUp, {}, ColumnOrder::AmiBroker, FailureKind::TimeLimit},
    {"Status500", Setup::PortalFault, Fault::Status(500), ColumnOrder::AmiBroker,
     FailureKind::PortalStatus},
    {"Redirect302", Setup::PortalFault, Fault::Redirect(302, "/elsewhere"), ColumnOrder::MetaStock,
     FailureKind::PortalStatus},
    {"EmptyPage", Setup::PortalFault, Fault::EmptyBody(), ColumnOrder::AmiBroker,
     FailureKind::NotAQuotePage},
    {"MaintenancePage", Setup::ForeignPage, {}, ColumnOrder::MetaStock, FailureKind::NotAQuotePage},
    {"NoDatabase", Setup::NoDatabase, {}, ColumnOrder::MetaStock, FailureKind::ReferenceDatabase},
    {"NoFolder", Setup::NoFolder, {}, ColumnOrder::AmiBroker, FailureKind::OutputFolder},
    {"HeaderLineTooLong", Setup::PortalFault, Fault::LongHeaderLine(20000), ColumnOrder::AmiBroker,
     FailureKind::Other},
};

class FailureKinds : public ImportRunTest, public ::testing::WithParamInterface<KindRow> {};

TEST_P(FailureKinds, ReachTheHost) {
  const KindRow& row = GetParam();
  fs::path db = TDWL_REFERENCE_DB;
  std::optional<RunDeadline> deadline;
  switch (row.setup) {
    case Setup::PortalFault:
      server_.SetFault(PageOf(SourceId::General), row.fault);
      break;
    case Setup::ForeignPage:
      server_.SetPage(PageOf(SourceId::General), "<html><body>Under maintenance</body></html>");
      break;
    case Setup::Refused:
      address_ = PortalFromUrl("http://127.0.0.1:" + std::to_string(portal::UnusedLoopbackPort()));
      break;
    case Setup::TimeUp:
      deadline = RunDeadline{RunDeadline::Clock::now(), std::chrono::milliseconds(0)};
      break;
    case Setup::NoFolder:
      host_.TickOnly({SourceId::General});
      dir_ /= "gone";
      break;
    case Setup::NoDatabase:
      host_.TickOnly({SourceId::Companies});
      db = dir_ / "no-such.mdb";
      break;
  }
  auto stop = std::make_shared<StopFlag>();
  RunParts parts;
  parts.host = &host_;
  parts.stop = stop;
  parts.fetcher = MakeCurlFetcher(stop, {false, [](std::string_view) {}}, deadline);
  parts.names = std::make_unique<refdata::CompanyNameLookup>(db);
  ScriptedClock clock(kDay);
  parts.clock = &clock;
  parts.log = [](std::string_view) {};
  RunSettings settings{row.order, address_, DateFormats{"dd/MM/yyyy", "HH:mm:ss"}, dir_};
  EXPECT_EQ(ImportRun(std::move(settings), std::move(parts)).Execute(), RunOutcome::Failed);
  if (row.setup == Setup::NoFolder) dir_ = dir_.parent_path();

  ASSERT_EQ(host_.failed.size(), 1u);
  EXPECT_EQ(host_.failed[0].kind, row.kind) << host_.failed[0].cause;
}

INSTANTIATE_TEST_SUITE_P(Rows, FailureKinds, ::testing::ValuesIn(kRows),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tdwl
