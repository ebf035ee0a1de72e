// Whole runs against a real HTTP server on 127.0.0.1.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <thread>

#include "import/curl_fetcher.h"
#include "import/import_run.h"
#include "import/index_sources.h"
#include "import/portal_address.h"
#include "import/run_support.h"
#include "refdata/reference_database.h"
#include "sample_portal.h"

namespace tdwl {
namespace {

namespace fs = std::filesystem;
using portal::Fault;
using portal::SamplePortal;
using testing::RecordingHost;
using testing::ScriptedClock;

constexpr LocalDateTime kDay{2024, 12, 21, 9, 30, 0};
constexpr LocalDateTime kNextDay{2024, 12, 22, 0, 0, 1};

std::string Cell(const std::string& v) { return "<td height=\"18\" >" + v + "</td>"; }

std::string SectorPage(int base) {
  std::string page = "<table class=\"table_back\">";
  for (int i = 0; i < 5; ++i) page += Cell(std::to_string(base + i) + ",000.5" + std::to_string(i));
  return page + Cell("999") + "</table>";
}

std::string GeneralPage() {
  return "<div class=\"table_back\">" + Cell("11,001.10") + Cell("11,202.20") + Cell("10,903.30") +
         Cell("1") + "<!-- 11,104.40 -->" + "<span id=\"tasiChangePer\">-0.25%</span>" +
         Cell("234,567,890") + "</div>";
}

std::string CompaniesPage() {
  std::string page = "<table><tr><td height=\"18\">head</td></tr>";
  for (const char* symbol : {"1120", "9998"}) {  // 9998 is in no reference database
    page += std::string("<tr><td><a href=\"/q?symbol=") + symbol + "\">x</a></td>";
    for (int cell = 1; cell <= 13; ++cell) {
      page += "<td height=\"18\">" + std::to_string(cell) + ".5</td>";
    }
    page += "</tr>";
  }
  return page + "</table>";
}

std::string PathOf(const std::string& url) {
  return url.substr(url.find('/', url.find("://") + 3));
}

class ImportRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("tdwl-run-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    address_ = PortalFromUrl(server_.url());
    server_.SetPage(PathOf(IndexPageUrl(address_, "")), GeneralPage());
    int base = 1;
    for (const IndexSource& s : kIndexSources) {
      if (!s.sector_code.empty()) {
        server_.SetPage(PathOf(IndexPageUrl(address_, s.sector_code)), SectorPage(base++));
      }
    }
    server_.SetPage(PathOf(CompaniesPageUrl(address_)), CompaniesPage());
  }
  void TearDown() override {
    server_.Stop();
    fs::remove_all(dir_);
  }

  std::string PageOf(SourceId id) const {
    const IndexSource* s = FindIndexSource(id);
    return PathOf(s ? IndexPageUrl(address_, s->sector_code) : CompaniesPageUrl(address_));
  }

  void Run(ColumnOrder order, Clock& clock, StopFlagPtr stop = std::make_shared<StopFlag>(),
           fs::path db = TDWL_REFERENCE_DB) {
    RunSettings settings{order, address_, DateFormats{"dd/MM/yyyy", "HH:mm:ss"}, dir_};
    RunParts parts;
    parts.host = &host_;
    parts.stop = stop;
    parts.fetcher = MakeCurlFetcher(
        stop, {false, [this](std::string_view l) { log_ += std::string(l) + "\n"; }});
    parts.names = std::make_unique<refdata::CompanyNameLookup>(db);
    parts.clock = &clock;
    parts.log = [this](std::string_view l) { log_ += std::string(l) + "\n"; };
    ImportRun(std::move(settings), std::move(parts)).Execute();
  }

  std::string Read(const std::string& name) const {
    std::ifstream in(dir_ / name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  std::vector<std::string> Files() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_)) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }

  fs::path dir_;
  SamplePortal server_;
  PortalAddress address_;
  RecordingHost host_;
  std::string log_;
};

const char* const kAmiBrokerFile =
    "<ticker>,<date>,<open>,<high>,<low>,<close>,<vol>\r\n"
    "9999,21/12/2024,11001.10,11202.20,10903.30,11104.40,234567890\r\n"
    "1999,21/12/2024,1000.50,2000.51,3000.52,4000.53,5000.54\r\n"
    "2999,21/12/2024,2000.50,3000.51,4000.52,5000.53,6000.54\r\n"
    "3999,21/12/2024,3000.50,4000.51,5000.52,6000.53,7000.54\r\n"
    "4999,21/12/2024,4000.50,5000.51,6000.52,7000.53,8000.54\r\n"
    "5999,21/12/2024,5000.50,6000.51,7000.52,8000.53,9000.54\r\n"
    "7999,21/12/2024,6000.50,7000.51,8000.52,9000.53,10000.54\r\n"
    "8999,21/12/2024,7000.50,8000.51,9000.52,10000.53,11000.54\r\n"
    "6999,21/12/2024,8000.50,9000.51,10000.52,11000.53,12000.54\r\n"
    "1120,21/12/2024,11.5,12.5,13.5,1.5,6.5\r\n"
    "9998,21/12/2024,11.5,12.5,13.5,1.5,6.5\r\n";

TEST_F(ImportRunTest, AmiBrokerRunWritesTheExactFileAndReports) {
  ScriptedClock clock(kDay);
  Run(ColumnOrder::AmiBroker, clock);
  ASSERT_TRUE(host_.failed.empty()) << host_.failed[0].cause;
  EXPECT_EQ(Read("Am21122024.txt"), kAmiBrokerFile);
  ASSERT_EQ(host_.completed.size(), 1u);
  EXPECT_EQ(host_.completed[0].file_name, "Am21122024.txt");
  EXPECT_EQ(host_.completed[0].date_text, "21/12/2024");
  EXPECT_EQ(host_.completed[0].time_text, "09:30:00");
  EXPECT_EQ(host_.sounds, std::vector<std::string>{"end_am"});
  EXPECT_EQ(Files(), std::vector<std::string>{"Am21122024.txt"});
}

TEST_F(ImportRunTest, MetaStockRunCarriesNamesPeriodAndDateDigits) {
  ScriptedClock clock(kDay);
  Run(ColumnOrder::MetaStock, clock);
  ASSERT_TRUE(host_.failed.empty()) << host_.failed[0].cause;
  const std::string file = Read("Me21122024.txt");
  EXPECT_EQ(file.substr(0, file.find("1999,")),
            "<ticker>,<name>,<per>,<date>,<open>,<high>,<low>,<close>,<vol>\r\n"
            "9999,Tadawul All Shares Index,d,21122024,11001.10,11202.20,10903.30,11104.40,"
            "234567890\r\n");
  EXPECT_NE(file.find("\r\n4999,Tadawul Services  Shares Index,d,21122024,4000.50,"),
            std::string::npos);
  EXPECT_NE(file.find("\r\n6999,Tadawul Agricultural Shares Index,d,21122024,8000.50,"),
            std::string::npos);
  const std::string tail = file.substr(file.find("\r\n1120,") + 2);
  EXPECT_EQ(tail,
            "1120,Al Rajhi Banking and Investment Corporation,d,21122024,11.5,12.5,13.5,1.5,6.5\r\n"
            "9998,,d,21122024,11.5,12.5,13.5,1.5,6.5\r\n");
  EXPECT_EQ(host_.sounds, std::vector<std::string>{"end_ma"});
}

TEST_F(ImportRunTest, NoSourceTickedWritesTheHeaderAlone) {
  host_.TickOnly({});
  ScriptedClock clock(kDay);
  Run(ColumnOrder::AmiBroker, clock);
  EXPECT_EQ(Read("Am21122024.txt"), "<ticker>,<date>,<open>,<high>,<low>,<close>,<vol>\r\n");
  EXPECT_EQ(host_.completed.size(), 1u);
  EXPECT_TRUE(server_.requests().empty());
}

TEST_F(ImportRunTest, RequestsCarryExactlyTheClientHeadersAndSendCookiesBack) {
  host_.TickOnly({SourceId::General, SourceId::Banks, SourceId::Companies});
  ScriptedClock clock(kDay);
  Run(ColumnOrder::AmiBroker, clock);
  const auto requests = server_.requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[1].path, "/wps/portal/!ut/p/_s.7_0_A/7_0_49S");
  EXPECT_EQ(requests[1].query, "cID=6_1_9E&nID=7_0_49I&x=1&chart_tasi_current_sector=TBSI");
  for (std::size_t i = 0; i < requests.size(); ++i) {
    std::map<std::string, std::string> headers;
    for (const auto& [name, value] : requests[i].headers) {
      std::string lower = name;
      std::transform(lower.begin(), lower.end(), lower.begin(), ::tolower);
      headers[lower] = value;
    }
    EXPECT_EQ(requests[i].method, "GET");
    EXPECT_EQ(headers["accept"], "text/html, */*");
    EXPECT_EQ(headers["user-agent"], "Mozilla/3.0 (compatible; Indy Library)");
    EXPECT_EQ(headers["content-type"], "text/html");
    for (const char* absent : {"content-length", "range", "authorization", "accept-encoding",
                               "proxy-authorization", "proxy-connection"}) {
      EXPECT_EQ(headers.count(absent), 0u) << absent;
    }
    // The portal's session cookie comes back from the second request on.
    EXPECT_EQ(headers.count("cookie"), i == 0 ? 0u : 1u) << i;
    const std::set<std::string> allowed = {"host",         "accept", "user-agent",
                                           "content-type", "cookie", "connection"};
    for (const auto& [name, value] : headers) EXPECT_TRUE(allowed.count(name)) << name;
  }
}

TEST_F(ImportRunTest, FetchFaultsFailTheRunAndKeepTheEarlierFile) {
  struct FaultCase {
    const char* name;
    Fault fault;
    const char* cause;
  };
  const FaultCase cases[] = {
      {"404", Fault::Status(404), "status 404"},
      {"500", Fault::Status(500), "status 500"},
      {"301", Fault::Redirect(301, "http://127.0.0.1:1/x"), "redirected (status 301)"},
      {"302", Fault::Redirect(302, "/elsewhere"), "redirected (status 302)"},
      {"200 with Location", Fault::LocationOn200(), "Location header"},
      {"cut body", Fault::CutBody(), "GET "},
      {"reset mid body", Fault::ResetMidBody(), "GET "},
      {"reset before headers", Fault::ResetBeforeHeaders(), "GET "},
      {"long header line", Fault::LongHeaderLine(20000), "header line of"},
  };
  for (const FaultCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::ofstream(dir_ / "Am21122024.txt", std::ios::binary) << "earlier";
    host_ = RecordingHost();
    server_.ClearFaults();
    server_.SetFault(PageOf(SourceId::Services), c.fault);  // the fifth source
    const std::size_t requests_before = server_.requests().size();
    ScriptedClock clock(kDay);
    Run(ColumnOrder::AmiBroker, clock);
    ASSERT_EQ(host_.failed.size(), 1u);
    EXPECT_NE(host_.failed[0].cause.find("services"), std::string::npos) << host_.failed[0].cause;
    EXPECT_NE(host_.failed[0].cause.find(c.cause), std::string::npos) << host_.failed[0].cause;
    EXPECT_TRUE(host_.completed.empty());
    EXPECT_EQ(host_.sounds, std::vector<std::string>{"Error"});
    EXPECT_EQ(Read("Am21122024.txt"), "earlier");
    EXPECT_EQ(Files(), std::vector<std::string>{"Am21122024.txt"});
    // Nothing after the failing source is fetched. (libcurl sends a GET once more on a fresh
    // connection when a kept-alive one closes before any answer; that is still this source.)
    const auto requests = server_.requests();
    EXPECT_GE(requests.size() - requests_before, 5u);
    for (std::size_t i = requests_before; i < requests.size(); ++i) {
      EXPECT_NE(requests[i].target, PageOf(SourceId::Electricity));
    }
    EXPECT_EQ(requests.back().target, PageOf(SourceId::Services));
    EXPECT_NE(log_.find(host_.failed[0].cause), std::string::npos);
  }
}

TEST_F(ImportRunTest, ConnectionRefusedFailsTheRun) {
  address_ = PortalFromUrl("http://127.0.0.1:" + std::to_string(portal::UnusedLoopbackPort()));
  ScriptedClock clock(kDay);
  Run(ColumnOrder::MetaStock, clock);
  ASSERT_EQ(host_.failed.size(), 1u);
  EXPECT_NE(host_.failed[0].cause.find("general"), std::string::npos);
  EXPECT_TRUE(Files().empty());
}

TEST_F(ImportRunTest, FailedNameLookupFailsTheRunAndUnknownSymbolDoesNot) {
  host_.TickOnly({SourceId::General, SourceId::Companies});
  ScriptedClock clock(kDay);
  Run(ColumnOrder::MetaStock, clock, std::make_shared<StopFlag>(), dir_ / "missing.mdb");
  ASSERT_EQ(host_.failed.size(), 1u);
  EXPECT_NE(host_.failed[0].cause.find("companies"), std::string::npos);
  EXPECT_NE(host_.failed[0].cause.find("missing.mdb"), std::string::npos);
  EXPECT_TRUE(Files().empty());
  EXPECT_FALSE(fs::exists(dir_ / "missing.mdb"));
}

TEST_F(ImportRunTest, EmptyBodyFailsTheRun) {
  for (SourceId id : {SourceId::Banks, SourceId::Companies}) {
    host_ = RecordingHost();
    host_.TickOnly({id});
    server_.ClearFaults();
    server_.SetFault(PageOf(id), Fault::EmptyBody());
    ScriptedClock clock(kDay);
    Run(ColumnOrder::AmiBroker, clock);
    // An empty all-companies page is no page at all, unlike one without companies.
    EXPECT_EQ(host_.failed.size(), 1u) << CommandName(id);
    EXPECT_TRUE(host_.completed.empty());
  }
}

TEST_F(ImportRunTest, StopAtACheckpointEndsTheRunWithoutTrace) {
  auto stop = std::make_shared<StopFlag>();
  host_.on_ticked_asked = [&](SourceId id) {
    if (id == SourceId::Cement) stop->RequestStop();
  };
  ScriptedClock clock(kDay);
  Run(ColumnOrder::AmiBroker, clock, stop);
  EXPECT_TRUE(host_.completed.empty());
  EXPECT_TRUE(host_.failed.empty());
  EXPECT_TRUE(host_.sounds.empty());
  EXPECT_TRUE(Files().empty());
  // The stop came while cement's box was read: its page is fetched but never used, and the run
  // ends when that fetch returns.
  EXPECT_EQ(server_.requests().size(), 3u);
}

TEST_F(ImportRunTest, StopDuringAHangingFetchEndsTheRunPromptly) {
  server_.SetFault(PageOf(SourceId::Industry), Fault::NeverReply());
  auto stop = std::make_shared<StopFlag>();
  ScriptedClock clock(kDay);
  std::thread stopper([&] {
    while (server_.requests().size() < 3) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    stop->RequestStop();
  });
  const auto started = std::chrono::steady_clock::now();
  Run(ColumnOrder::AmiBroker, clock, stop);
  stopper.join();
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(3));
  EXPECT_TRUE(host_.completed.empty());
  EXPECT_TRUE(host_.failed.empty());
  EXPECT_TRUE(host_.sounds.empty());
  EXPECT_TRUE(Files().empty());
}

TEST_F(ImportRunTest, BoxClearedDuringTheRunCountsForLaterSources) {
  host_.on_ticked_asked = [&](SourceId id) {
    if (id == SourceId::Banks) host_.ticked[std::size_t(SourceId::Agriculture)] = false;
  };
  ScriptedClock clock(kDay);
  Run(ColumnOrder::AmiBroker, clock);
  const std::string file = Read("Am21122024.txt");
  EXPECT_EQ(file.find("6999,"), std::string::npos);
  EXPECT_NE(file.find("8999,"), std::string::npos);
}

TEST_F(ImportRunTest, RunAcrossMidnight) {
  // Clock readings: AmiBroker takes one per index line and per company, then one for the name
  // and one for the report. Midnight falls after the ninth index line.
  {
    ScriptedClock clock(kDay, kNextDay, 9);
    Run(ColumnOrder::AmiBroker, clock);
    const std::string file = Read("Am22122024.txt");
    EXPECT_NE(file.find("6999,21/12/2024,"), std::string::npos);
    EXPECT_NE(file.find("1120,22/12/2024,"), std::string::npos);
    EXPECT_NE(file.find("9998,22/12/2024,"), std::string::npos);
    EXPECT_EQ(host_.completed.back().file_name, "Am22122024.txt");
  }
  {
    ScriptedClock clock(kDay, kNextDay, 1);  // only the run date is taken before midnight
    Run(ColumnOrder::MetaStock, clock);
    const std::string file = Read("Me21122024.txt");
    EXPECT_EQ(file.find("22122024"), std::string::npos);
    EXPECT_NE(file.find("9998,,d,21122024,"), std::string::npos);
    EXPECT_EQ(host_.completed.back().date_text, "22/12/2024");
  }
}

TEST_F(ImportRunTest, DroppedReportPlaysNoSound) {
  host_.accept_reports = false;
  ScriptedClock clock(kDay);
  Run(ColumnOrder::AmiBroker, clock);
  EXPECT_EQ(host_.completed.size(), 1u);
  EXPECT_TRUE(host_.sounds.empty());
}

}  // namespace
}  // namespace tdwl
