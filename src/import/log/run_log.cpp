#include "import/log/run_log.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "import/log/log_append.h"

namespace tdwl {

namespace {

// Causes hold a URL and an error text; anything longer is not worth a log line of its own.
constexpr std::size_t kMaxDetail = 2000;

std::string_view OrderName(ColumnOrder order) {
  return order == ColumnOrder::AmiBroker ? "amibroker" : "metastock";
}

struct LocalAndUtc {
  std::tm local{};
  std::tm utc{};
};

LocalAndUtc BrokenDown(std::time_t when) {
  LocalAndUtc parts;
#if defined(_WIN32)
  localtime_s(&parts.local, &when);
  gmtime_s(&parts.utc, &when);
#else
  localtime_r(&when, &parts.local);
  gmtime_r(&when, &parts.utc);
#endif
  return parts;
}

// Minutes east of UTC, from the two broken-down forms of one instant (strftime's %z is not
// portable: some C libraries write the zone's name).
int OffsetMinutes(const std::tm& local, const std::tm& utc) {
  int days = local.tm_yday - utc.tm_yday;
  if (local.tm_year != utc.tm_year) days = local.tm_year > utc.tm_year ? 1 : -1;
  return days * 24 * 60 + (local.tm_hour - utc.tm_hour) * 60 + (local.tm_min - utc.tm_min);
}

std::string TimeText(std::chrono::system_clock::time_point when) {
  const LocalAndUtc parts = BrokenDown(std::chrono::system_clock::to_time_t(when));
  const int offset = OffsetMinutes(parts.local, parts.utc);
  const int magnitude = offset < 0 ? -offset : offset;
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d%c%02d:%02d",
                parts.local.tm_year + 1900, parts.local.tm_mon + 1, parts.local.tm_mday,
                parts.local.tm_hour, parts.local.tm_min, parts.local.tm_sec, offset < 0 ? '-' : '+',
                magnitude / 60, magnitude % 60);
  return text;
}

std::string OneLine(std::string_view detail) {
  std::string line(detail.substr(0, kMaxDetail));
  for (char& c : line) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = ' ';
  }
  if (detail.size() > kMaxDetail) line += "...";
  return line;
}

}  // namespace

std::string_view OutcomeName(RunOutcome outcome) {
  switch (outcome) {
    case RunOutcome::Completed:
      return "completed";
    case RunOutcome::Failed:
      return "failed";
    case RunOutcome::Stopped:
      return "stopped";
    case RunOutcome::Skipped:
      return "skipped";
    case RunOutcome::Partial:
      return "partial";
  }
  return "unknown";
}

std::optional<std::filesystem::path> DefaultRunLogPath(const EnvironmentLookup& environment) {
  const auto value = [&](const char* name) -> std::optional<std::filesystem::path> {
    const char* text = environment(name);
    if (!text || !*text) return std::nullopt;
    // UTF-8: on Windows a plain char path would read the text in the ANSI code page.
    std::filesystem::path path(std::u8string_view(reinterpret_cast<const char8_t*>(text)));
    if (!path.is_absolute()) return std::nullopt;
    return path;
  };
#if defined(_WIN32)
  if (auto local = value("LOCALAPPDATA")) return *local / "tdwl" / "tdwl.log";
#else
  if (auto state = value("XDG_STATE_HOME")) return *state / "tdwl" / "tdwl.log";
  if (auto home = value("HOME")) return *home / ".local" / "state" / "tdwl" / "tdwl.log";
#endif
  return std::nullopt;
}

std::optional<std::filesystem::path> DefaultRunLogPath() {
#if defined(_WIN32)
  // The wide environment: a profile folder named in Arabic has no ANSI spelling.
  std::string utf8;
  return DefaultRunLogPath([&utf8](const char* name) -> const char* {
    const wchar_t* value = _wgetenv(std::filesystem::path(name).c_str());
    if (!value) return nullptr;
    const std::u8string text = std::filesystem::path(value).u8string();
    utf8.assign(text.begin(), text.end());
    return utf8.c_str();
  });
#else
  return DefaultRunLogPath([](const char* name) { return std::getenv(name); });
#endif
}

std::string RunLogLine(std::chrono::system_clock::time_point when, std::string_view program,
                       ColumnOrder order, RunOutcome outcome, std::string_view detail) {
  std::string line = TimeText(when);
  for (std::string_view field : {program, OrderName(order), OutcomeName(outcome)}) {
    line += ' ';
    line += field;
  }
  // A detail that begins with a comma qualifies the outcome itself: "completed, not imported".
  if (!detail.empty()) {
    if (detail.front() != ',') line += ' ';
    line += OneLine(detail);
  }
  return line;
}

RunLog::RunLog(std::optional<std::filesystem::path> file, std::string program,
               std::uintmax_t rotate_at)
    : file_(std::move(file)), program_(std::move(program)), rotate_at_(rotate_at) {}

std::optional<std::string> RunLog::Append(ColumnOrder order, RunOutcome outcome,
                                          std::string_view detail) const noexcept {
  if (!file_) return "no folder for the log: the environment names none";
  try {
    return AppendLogLine(
        *file_, RunLogLine(std::chrono::system_clock::now(), program_, order, outcome, detail),
        rotate_at_);
  } catch (const std::exception& error) {
    return error.what();
  } catch (...) {
    return "cannot write the log";
  }
}

}  // namespace tdwl
