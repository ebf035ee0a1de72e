// The rows of a Jet file through tdwl-jet-reader: libmdb crashes or loops on some damaged files,
// so it runs in a child process that is timed, killed when late, and whose output is checked.
#include <signal.h>
#include <string.h>
#include <unistd.h>

#include <system_error>

#include "refdata/child_process.h"
#include "refdata/jet-reader/reader_protocol.h"
#include "refdata/jet_rows.h"

namespace tdwl::refdata {
namespace {

namespace fs = std::filesystem;
using namespace jet_reader;

// A company list is tens of kilobytes; this much output can only come from a damaged file.
constexpr std::size_t kMostOutputMiB = 64;
constexpr std::size_t kMostOutput = kMostOutputMiB << 20;

struct StatusMeaning {
  int status;
  const char* text;
  bool table_error;  // the lookups' error rather than the opening's
};

constexpr StatusMeaning kMeanings[] = {
    {kNotRegularFile, "not a regular file", false},
    {kCannotOpen, "cannot open the Jet database", false},
    {kNoCatalog, "the reference database is damaged (its list of tables cannot be read)", false},
    {kNoTable, "no table comp_inf in the database", true},
    {kCannotReadColumns, "cannot read the columns of table comp_inf", true},
    {kNoIdColumn, "no column id in table comp_inf", true},
    {kNoNameColumn, "no column name_en in table comp_inf", true},
};

fs::path BesideThisProgram() {
  std::error_code error;
  const fs::path self = fs::read_symlink("/proc/self/exe", error);
  return error ? fs::path() : self.parent_path() / kProgramName;
}

fs::path FindReader(const fs::path& file) {
  const fs::path installed = fs::path(TDWL_JET_READER_DIR) / kProgramName;
  for (const fs::path& candidate : {BesideThisProgram(), installed}) {
    if (!candidate.empty() && ::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  throw DatabaseError(file.string() + ": cannot read Jet databases: " + kProgramName +
                      " is neither beside this program nor in " + TDWL_JET_READER_DIR);
}

[[noreturn]] void Damaged(const fs::path& file, const std::string& why) {
  throw DatabaseError(file.string() + ": the reference database is damaged (" + why + ")");
}

std::string SignalText(int signal) {
#if defined(__GLIBC__)
  const char* name = ::sigdescr_np(signal);  // thread-safe, unlike strsignal
#else
  const char* name = ::strsignal(signal);
#endif
  return "signal " + std::to_string(signal) + (name ? std::string(", ") + name : std::string());
}

std::vector<JetRow> Decode(const fs::path& file, const std::string& output) {
  std::vector<JetRow> rows;
  const bool whole = DecodeRows(output, [&rows](std::string_view id, std::string_view name) {
    rows.push_back({std::string(id), std::string(name)});
  });
  if (!whole) Damaged(file, "reading it gave malformed rows");
  return rows;
}

}  // namespace

std::vector<JetRow> ReadJetCompanyRows(const fs::path& file, const JetReaderSettings& settings,
                                       const LookupLimits& limits) {
  const fs::path reader = settings.program.empty() ? FindReader(file) : settings.program;
  ChildResult result;
  try {
    result = RunCapturingOutput(reader, {file.string()}, settings.time_limit, kMostOutput,
                                [&limits] { return limits.Due(); });
  } catch (const std::system_error& error) {
    throw DatabaseError(file.string() + ": cannot run " + reader.string() + ": " +
                        error.code().message());
  }

  switch (result.end) {
    case ChildResult::End::kInterrupted:
      limits.Throw(file.string());
    case ChildResult::End::kTimedOut:
      Damaged(file,
              "reading it took longer than " + std::to_string(settings.time_limit.count()) + " ms");
    case ChildResult::End::kTooMuchOutput:
      Damaged(file, "table comp_inf holds more than " + std::to_string(kMostOutputMiB) + " MiB");
    case ChildResult::End::kSignalled:
      Damaged(file, "reading it stopped on " + SignalText(result.code));
    case ChildResult::End::kExited:
      break;
  }
  if (result.code == kRowsWritten) return Decode(file, result.output);
  for (const StatusMeaning& meaning : kMeanings) {
    if (meaning.status != result.code) continue;
    const std::string message = file.string() + ": " + meaning.text;
    if (meaning.table_error) throw JetTableError(message);
    throw DatabaseError(message);
  }
  Damaged(file, "reading it failed with status " + std::to_string(result.code));
}

}  // namespace tdwl::refdata
