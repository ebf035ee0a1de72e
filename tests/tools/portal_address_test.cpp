// tools/portal-address.sh, which stands between the scripts and the internet: it gives the sample
// portal's address, or stops the script with the reason.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "common/child_process.h"
#include "common/test_files.h"

namespace tdwl::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class PortalAddress : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = FreshTestDirectory("tdwl-portal-address");
    port_file_ = dir_ / "url";
    WriteFile(port_file_, "");  // as mktemp leaves it
  }
  void TearDown() override { fs::remove_all(dir_); }

  ChildExit Address(long pid, const char* seconds = "1") {
    return ChildProcess({"/bin/bash", TDWL_TOOLS_DIR "/portal-address.sh", port_file_.string(),
                         std::to_string(pid), seconds})
        .Wait(30s);
  }

  fs::path dir_;
  fs::path port_file_;
};

TEST_F(PortalAddress, GivesTheAddressThatTheRealPortalWrites) {
  ChildProcess portal({TDWL_SAMPLE_PORTAL_PROGRAM, "--port", "0", "--port-file", port_file_});
  const ChildExit exit = Address(portal.pid(), "20");
  EXPECT_EQ(exit.status, 0) << exit.err;
  EXPECT_TRUE(exit.out.starts_with("http://127.0.0.1:")) << exit.out;
  EXPECT_EQ(exit.out, ReadFile(port_file_).substr(0, exit.out.size() - 1) + "\n");
}

TEST_F(PortalAddress, StopsWithTheReasonInsteadOfAnEmptyAddress) {
  struct Case {
    const char* name;
    long pid;
    const char* content;  // nothing: the file stays empty
    const char* reason;
  };
  for (const Case& c : {
           Case{"still silent", long(getpid()), nullptr, "has not written its address to"},
           Case{"ended", EndedProcessId(), nullptr, "ended without writing its address to"},
           Case{"foreign", long(getpid()), "http://tadawul.com.sa\n",
                "not an address on 127.0.0.1"},
       }) {
    WriteFile(port_file_, c.content ? c.content : "");
    const ChildExit exit = Address(c.pid);
    EXPECT_TRUE(exit.ended) << c.name;
    EXPECT_EQ(exit.status, 1) << c.name;
    EXPECT_EQ(exit.out, "") << c.name;
    EXPECT_NE(exit.err.find(c.reason), std::string::npos) << c.name << ": " << exit.err;
  }
}

}  // namespace
}  // namespace tdwl::testing
