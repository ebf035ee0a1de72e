// What the portal, the network or the disk does wrong, in both column orders, with the earlier
// quote file of the day present: a failure report (nothing at all for a stop), no new file, the
// earlier file byte for byte unchanged, no temporary file left, and the cause in the log.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "common/enum_names.h"
#include "common/private_mount.h"
#include "common/wait_until.h"
#include "import/run_fixture.h"
#include "loopback_port.h"

namespace tdwl {
namespace {

using namespace tdwl::testing;

enum class Setup {
  PortalFault,
  Refused,
  StopWhileWaiting,
  ReadOnlyDisk,
  FullDisk,
  SmallReplyLimit
};

// The reply limit of the SmallReplyLimit rows, far below the real one so that rows stay cheap;
// the real one is tried with a real process in the command's tests.
constexpr std::size_t kSmallReplyLimit = std::size_t(1) << 20;

struct FaultRow {
  const char* name;
  Setup setup;
  SourceId source;  // where a portal fault is put
  Fault fault;
  const char* cause;  // part of the logged cause
};

void PrintTo(const FaultRow& row, std::ostream* os) { *os << row.name; }

const FaultRow kRows[] = {
    {"ConnectionRefused", Setup::Refused, SourceId::General, {}, "general ("},
    {"ResetBeforeHeaders", Setup::PortalFault, SourceId::Services, Fault::ResetBeforeHeaders(),
     "services ("},
    {"ResetMidBody", Setup::PortalFault, SourceId::Companies, Fault::ResetMidBody(), "companies ("},
    {"Status404", Setup::PortalFault, SourceId::Services, Fault::Status(404), "status 404"},
    {"Status500", Setup::PortalFault, SourceId::Banks, Fault::Status(500), "status 500"},
    {"Redirect301", Setup::PortalFault, SourceId::Services, Fault::Redirect(301, "http://x/"),
     "redirected (status 301)"},
    {"Redirect302", Setup::PortalFault, SourceId::Companies, Fault::Redirect(302, "/elsewhere"),
     "redirected (status 302)"},
    {"LocationOn200", Setup::PortalFault, SourceId::Services, Fault::LocationOn200(),
     "Location header"},
    {"EmptyIndexPage", Setup::PortalFault, SourceId::Services, Fault::EmptyBody(), "page is empty"},
    {"EmptyCompaniesPage", Setup::PortalFault, SourceId::Companies, Fault::EmptyBody(),
     "all-companies page is empty"},
    {"LongHeaderLine", Setup::PortalFault, SourceId::Services, Fault::LongHeaderLine(20000),
     "header line of"},
    {"BodyShorterThanLength", Setup::PortalFault, SourceId::Companies, Fault::CutBody(),
     "companies ("},
    {"NeverRepliesThenStop", Setup::StopWhileWaiting, SourceId::Services, Fault::NeverReply(), ""},
    {"HugeDeclaredBody", Setup::SmallReplyLimit, SourceId::Companies,
     Fault::HugeBody(4 * kSmallReplyLimit), "declares a body larger than the limit of 1 MiB"},
    {"HugeChunkedBody", Setup::SmallReplyLimit, SourceId::Banks,
     Fault::HugeBody(4 * kSmallReplyLimit, Fault::Framing::Chunked),
     "larger than the limit of 1 MiB"},
    {"HugeBodyUntilClose", Setup::SmallReplyLimit, SourceId::Companies,
     Fault::HugeBody(4 * kSmallReplyLimit, Fault::Framing::UntilClose),
     "larger than the limit of 1 MiB"},
    {"ReadOnlyDirectory", Setup::ReadOnlyDisk, SourceId::General, {}, "cannot create"},
    {"FullFileSystem", Setup::FullDisk, SourceId::General, {}, "cannot write"},
};

class FaultMatrix : public ImportRunTest,
                    public ::testing::WithParamInterface<std::tuple<FaultRow, ColumnOrder>> {};

TEST_P(FaultMatrix, FailsCleanly) {
  const auto& [row, order] = GetParam();
  const std::string file = order == ColumnOrder::AmiBroker ? "Am21122024.txt" : "Me21122024.txt";
  std::vector<std::string> others;  // files besides the quote file that the row itself puts there
  if (row.setup == Setup::ReadOnlyDisk || row.setup == Setup::FullDisk) {
    if (!MountPrivateTmpfs(dir_, "size=256k")) GTEST_SKIP() << "cannot mount a tmpfs here";
  }
  const std::string earlier = "<ticker>,earlier\r\n9999,1,2,3\r\n";
  WriteFile(dir_ / file, earlier);

  auto stop = std::make_shared<StopFlag>();
  std::thread stopper;
  switch (row.setup) {
    case Setup::PortalFault:
      server_.SetFault(PageOf(row.source), row.fault);
      break;
    case Setup::SmallReplyLimit:
      server_.SetFault(PageOf(row.source), row.fault);
      max_reply_bytes_ = kSmallReplyLimit;
      break;
    case Setup::Refused:
      address_ = PortalFromUrl("http://127.0.0.1:" + std::to_string(portal::UnusedLoopbackPort()));
      break;
    case Setup::StopWhileWaiting:
      server_.SetFault(PageOf(row.source), row.fault);
      stopper = std::thread([&, page = PageOf(row.source)] {
        EXPECT_TRUE(WaitUntil(
            [&] {
              const auto requests = server_.requests();
              return !requests.empty() && requests.back().target == page;
            },
            std::chrono::seconds(10)))
            << "the run never asked for the page that does not reply";
        stop->RequestStop();
      });
      break;
    case Setup::ReadOnlyDisk:
      ASSERT_TRUE(RemountReadOnly(dir_));
      break;
    case Setup::FullDisk:
      FillFileSystem(dir_ / "filler");
      others.push_back("filler");
      break;
  }
  ScriptedClock clock(kDay);
  Run(order, clock, stop);
  if (stopper.joinable()) stopper.join();

  if (row.setup == Setup::StopWhileWaiting) {
    EXPECT_TRUE(host_.failed.empty());
    EXPECT_TRUE(host_.sounds.empty());
  } else {
    ASSERT_EQ(host_.failed.size(), 1u);
    EXPECT_NE(host_.failed[0].cause.find(row.cause), std::string::npos) << host_.failed[0].cause;
    EXPECT_NE(log_.find(host_.failed[0].cause), std::string::npos) << log_;
    EXPECT_EQ(host_.sounds, std::vector<std::string>{"Error"});
  }
  EXPECT_TRUE(host_.completed.empty());
  EXPECT_EQ(Read(file), earlier);
  others.push_back(file);
  std::sort(others.begin(), others.end());
  EXPECT_EQ(Files(), others);  // no new file, no temporary file
}

INSTANTIATE_TEST_SUITE_P(Rows, FaultMatrix,
                         ::testing::Combine(::testing::ValuesIn(kRows),
                                            ::testing::Values(ColumnOrder::AmiBroker,
                                                              ColumnOrder::MetaStock)),
                         RowAndOrderName());

}  // namespace
}  // namespace tdwl
