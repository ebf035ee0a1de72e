// The real program, closed while its run waits for a portal that never replies.
#include <QProcess>
#include <QProcessEnvironment>
#include <chrono>

#include "window/run_window_fixture.h"

namespace tdwl::testing {
namespace {

using portal::Fault;

TEST_F(RunWindowTest, ProgramClosedDuringAFetchEndsAtOnceWithStatusZero) {
  server_.SetFault(PageOf(SourceId::General), Fault::NeverReply());
  QProcess program;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  environment.insert(QStringLiteral("TDWL_PORTAL_URL"), QString::fromStdString(server_.url()));
  program.setProcessEnvironment(environment);
  program.setWorkingDirectory(QString::fromStdString(dir_.string()));
  program.start(QStringLiteral(TDWL_PROGRAM),
                {QStringLiteral("--autostart-close-after-ms"), QStringLiteral("300")});
  ASSERT_TRUE(program.waitForStarted(10000));

  ASSERT_TRUE(WaitForRequestOf(SourceId::General)) << "the program's run never asked the portal";
  const auto asked = std::chrono::steady_clock::now();
  const bool ended = program.waitForFinished(10000);
  const auto took = std::chrono::steady_clock::now() - asked;
  if (!ended) program.kill();
  ASSERT_TRUE(ended) << "the program waited for its run";
  const QString errors = QString::fromLocal8Bit(program.readAllStandardError());
  EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << qPrintable(errors);
  EXPECT_EQ(program.exitCode(), 0) << qPrintable(errors);
  EXPECT_LT(took, std::chrono::seconds(3));
  EXPECT_FALSE(errors.contains(QStringLiteral("Sanitizer"))) << qPrintable(errors);
  EXPECT_FALSE(errors.contains(QStringLiteral("QThread"))) << qPrintable(errors);
  EXPECT_TRUE(Files().empty()) << "no quote file, whole or partial";
  EXPECT_EQ(RequestedPages(), std::vector<std::string>{PageOf(SourceId::General)});
}

}  // namespace
}  // namespace tdwl::testing
