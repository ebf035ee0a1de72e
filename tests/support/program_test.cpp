#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "common/child_process.h"
#include "common/test_files.h"
#include "common/wait_until.h"
#include "sample_pages.h"
#include "sample_portal.h"
#include "support/http_probe.h"

namespace tdwl::portal {
namespace {

using namespace std::chrono_literals;
using testing::ChildExit;
using testing::ChildProcess;

ChildProcess StartPortal(std::vector<std::string> args) {
  args.insert(args.begin(), TDWL_SAMPLE_PORTAL_PROGRAM);
  return ChildProcess(args);
}

std::string BaseUrl(ChildProcess& program) {
  const std::string line = program.ReadLine(10s);
  const std::size_t start = line.find("http://");
  return start == std::string::npos ? "" : line.substr(start, line.size() - start - 1);
}

int PortOf(const std::string& base) { return std::stoi(base.substr(base.rfind(':') + 1)); }

// What /proc shows of a process: its open descriptors, its threads.
std::size_t Entries(pid_t pid, const char* folder) {
  const std::filesystem::path path = std::filesystem::path("/proc") / std::to_string(pid) / folder;
  std::error_code error;
  std::size_t count = 0;
  for (std::filesystem::directory_iterator it(path, error), end; !error && it != end;
       it.increment(error)) {
    ++count;
  }
  return count;
}

// Its resident memory now, from /proc; 0 when unknown.
long ResidentKib(pid_t pid) {
  const std::string status = testing::ReadFile("/proc/" + std::to_string(pid) + "/status");
  const std::size_t at = status.find("\nVmRSS:");
  return at == std::string::npos ? 0 : std::stol(status.substr(at + 8));
}

// A connection to 127.0.0.1:port that has sent `bytes`; -1 when it could not.
int ConnectAndSend(int port, const std::string& bytes) {
  const int sock = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(std::uint16_t(port));
  if (sock < 0 || ::connect(sock, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::send(sock, bytes.data(), bytes.size(), MSG_NOSIGNAL) != ssize_t(bytes.size())) {
    if (sock >= 0) ::close(sock);
    return -1;
  }
  return sock;
}

class ProgramTest : public ::testing::TestWithParam<int> {};

TEST_P(ProgramTest, ServesTheVariantsPagesAndExitsCleanlyOnASignal) {
  const testing::TempDir dir("tdwl-portal");
  const std::filesystem::path port_file = dir.path() / "url";
  ChildProcess program =
      StartPortal({"--port", "0", "--variant", "9", "--port-file", port_file.string()});

  const std::string line = program.ReadLine(10s);
  const std::string prefix = "tdwl-sample-portal: listening on http://127.0.0.1:";
  ASSERT_EQ(line.rfind(prefix, 0), 0u) << line;
  ASSERT_EQ(line.back(), '\n');
  const std::string base =
      line.substr(line.find("http://"), line.size() - line.find("http://") - 1);
  EXPECT_EQ(testing::ReadFile(port_file), base + "\n");
  const probe::CurlReply reply = probe::CurlGet(base + IndexPageTarget("TSSI"));
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(reply.body, SectorPage(ExpectedIndexValues(9, "TSSI")));

  program.Signal(GetParam());
  EXPECT_EQ(program.Wait(5s).status, 0);
  EXPECT_EQ(probe::CurlGet(base + "/").code, CURLE_COULDNT_CONNECT);
}

INSTANTIATE_TEST_SUITE_P(Signals, ProgramTest, ::testing::Values(SIGTERM, SIGINT),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return info.param == SIGTERM ? std::string("SIGTERM")
                                                        : std::string("SIGINT");
                         });

// Faults from the command line, for end-to-end tests of other programs; a huge body is made as
// it is sent, so the portal's memory stays small while a client reads a gibibyte.
TEST(Program, ServesFaultsFromTheCommandLineAndAHugeBodyInLittleMemory) {
  ChildProcess program = StartPortal(
      {"--port", "0", "--fault", "companies=huge:1G:chunked", "--fault", "TBSI=status:500"});
  const std::string line = program.ReadLine(10s);
  ASSERT_NE(line.find("http://"), std::string::npos) << line;
  const std::string base =
      line.substr(line.find("http://"), line.size() - line.find("http://") - 1);

  const probe::CurlReply huge = probe::CurlGet(base + CompaniesPageTarget(), {{}, 64});
  EXPECT_EQ(huge.code, CURLE_OK) << curl_easy_strerror(huge.code);
  EXPECT_EQ(huge.body_bytes, std::size_t(1) << 30);
  EXPECT_NE(huge.headers.find("Transfer-Encoding: chunked"), std::string::npos);
  EXPECT_EQ(probe::CurlGet(base + IndexPageTarget("TBSI")).status, 500);
  EXPECT_EQ(probe::CurlGet(base + IndexPageTarget("TISI")).status, 200);

  program.Signal(SIGTERM);
  const ChildExit exit = program.Wait(5s);
  ASSERT_EQ(exit.status, 0);
  EXPECT_LT(exit.peak_kib, 64 * 1024) << "the body is held in memory";
}

// A portal that runs for days keeps no more than a bounded record of what it served: its memory
// stops growing. (Compared between two points of the run rather than against a figure, since a
// sanitizer's quarantine of freed memory fills first.)
TEST(Program, ManyRequestsWithLongHeadsLeaveItsMemorySmall) {
  ChildProcess program = StartPortal({"--port", "0"});
  const std::string base = BaseUrl(program);
  ASSERT_FALSE(base.empty());
  const std::string head =
      "GET " + IndexPageTarget("TBSI") +
      " HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Padding: " + std::string(60 * 1024, 'x') +
      "\r\nConnection: close\r\n\r\n";
  long halfway_kib = 0;
  for (int i = 1; i <= 6000; ++i) {
    const probe::RawReply reply = probe::RawExchange(PortOf(base), head);
    ASSERT_EQ(reply.bytes.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << "request " << i;
    if (i == 3000) halfway_kib = ResidentKib(program.pid());
  }
  const long end_kib = ResidentKib(program.pid());
  ASSERT_GT(halfway_kib, 0);
  // Kept, the last 3,000 requests would take more than 300 MiB.
  EXPECT_LT(end_kib - halfway_kib, 32 * 1024)
      << "from " << halfway_kib << " KiB to " << end_kib << " KiB: every request is kept";
  program.Signal(SIGTERM);
  EXPECT_EQ(program.Wait(5s).status, 0);
}

// A request held without a reply ends when its client goes, not only when the portal stops.
TEST(Program, AHeldRequestWhoseClientLeftLeavesNothingBehind) {
  ChildProcess program = StartPortal({"--port", "0", "--fault", "general=never-reply"});
  const std::string base = BaseUrl(program);
  ASSERT_FALSE(base.empty());
  const std::size_t descriptors = Entries(program.pid(), "fd");
  const std::size_t threads = Entries(program.pid(), "task");
  std::vector<int> clients;
  for (int i = 0; i < 20; ++i) {
    clients.push_back(ConnectAndSend(PortOf(base), probe::SimpleGet(IndexPageTarget(""))));
    ASSERT_GE(clients.back(), 0);
  }
  EXPECT_TRUE(testing::WaitUntil(
      [&] { return Entries(program.pid(), "fd") == descriptors + clients.size(); }, 10s));
  EXPECT_EQ(Entries(program.pid(), "task"), threads);
  for (int client : clients) ::close(client);
  EXPECT_TRUE(testing::WaitUntil([&] { return Entries(program.pid(), "fd") == descriptors; }, 10s))
      << Entries(program.pid(), "fd") << " descriptors, " << descriptors << " before";
  EXPECT_EQ(Entries(program.pid(), "task"), threads);
  program.Signal(SIGTERM);
  EXPECT_EQ(program.Wait(5s).status, 0);
}

TEST(Program, HelpAndBadArguments) {
  const ChildExit help = StartPortal({"--help"}).Wait(5s);
  const std::string& text = help.out;
  EXPECT_NE(text.find("Usage: tdwl-sample-portal [--port N] [--variant N] [--port-file PATH] "
                      "[--fault PAGE=FAULT]..."),
            std::string::npos);
  for (const char* form :
       {"status:CODE", "never-reply", "huge:BYTES[:length|chunked|close]", "trickle:BYTES:MS"}) {
    EXPECT_NE(text.find(form), std::string::npos) << form;
  }
  // Every option, its text in one column as in the other programs' help.
  for (const char* option :
       {"\n  --port N            ", "\n  --variant N         ", "\n  --port-file PATH    ",
        "\n  --fault PAGE=FAULT  ", "\n  --help              show this text\n"}) {
    EXPECT_NE(text.find(option), std::string::npos) << option;
  }
  EXPECT_EQ(help.status, 0);
  for (std::vector<std::string> args : {std::vector<std::string>{"--port", "70000"},
                                        {"--port", "x"},
                                        {"--variant"},
                                        {"--bogus"},
                                        {"--fault", "companies=bogus"},
                                        {"--fault"}}) {
    const ChildExit bad = StartPortal(args).Wait(5s);
    EXPECT_EQ(bad.out, "");
    EXPECT_EQ(bad.status, 2) << args[0];
  }
}

}  // namespace
}  // namespace tdwl::portal
