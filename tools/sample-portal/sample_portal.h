#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// A stand-in for the exchange portal: made-up pages in the portal's layouts, served over HTTP on
// 127.0.0.1, with faults that tests switch on per address. Pages and values come from a variant, so
// a test can compute the lines an import must write.
namespace tdwl::portal {

inline constexpr unsigned kDefaultVariant = 1;

// The eight sector codes in the order in which a run visits them.
inline constexpr std::array<std::string_view, 8> kSectorCodes = {"TBSI", "TISI", "TCSI", "TSSI",
                                                                 "TESI", "TTSI", "TNSI", "TGSI"};

// The five values of an index page as the page writes them, e.g. "7,012.40".
struct IndexValues {
  std::string open;
  std::string high;
  std::string low;
  std::string close;
  std::string vol;
};

// One company row of the all-companies page. cells[0] is cell 1; the cells a reader keeps are
// 1 (close), 6 (volume), 11 (open), 12 (high) and 13 (low).
struct CompanyRow {
  std::string symbol;
  std::string name;  // plain text; the page writes it HTML-escaped
  std::array<std::string, 13> cells;

  const std::string& close() const { return cells[0]; }
  const std::string& vol() const { return cells[5]; }
  const std::string& open() const { return cells[10]; }
  const std::string& high() const { return cells[11]; }
  const std::string& low() const { return cells[12]; }
};

struct SampleData {
  unsigned variant = kDefaultVariant;
  // Keyed by sector code; "" is the general index. Nine entries.
  std::map<std::string, IndexValues, std::less<>> indices;
  // Every listed company, in the order of the company list.
  std::vector<CompanyRow> companies;
};

// Same variant, same data.
SampleData MakeSampleData(unsigned variant);
// The values of one index page for a variant; sector_code "" is the general index.
// Throws std::out_of_range for an unknown code.
IndexValues ExpectedIndexValues(unsigned variant, std::string_view sector_code);

// Page bodies. Pure functions of their arguments.
std::string GeneralIndexPage(const IndexValues& values);
std::string SectorPage(const IndexValues& values);
std::string CompaniesPage(const std::vector<CompanyRow>& rows);

// Request targets (path and query, as sent on the request line) of the ten pages.
// IndexPageTarget("") is the general index page.
std::string IndexPageTarget(std::string_view sector_code);
std::string CompaniesPageTarget();
// The page that the portal serves for a target, or nothing (404).
std::optional<std::string> SamplePage(const SampleData& data, std::string_view target);

// Only '.' and '0'-'9', in their order: what an import keeps of a page value.
std::string DigitsAndDots(std::string_view text);

// What the portal does wrong for one address. Build with the named constructors.
struct Fault {
  enum class Kind {
    Status,              // reply with `code` and a small error page
    Redirect,            // reply with `code` (301, 302, ...) and a Location header
    LocationOn200,       // the normal page with status 200 and a Location header
    EmptyBody,           // status 200, Content-Length: 0
    CutBody,             // Content-Length of the whole page, half of it sent, then FIN
    ResetBeforeHeaders,  // the request is read, then the connection is reset, nothing sent
    ResetMidBody,        // headers and half of the body sent, then the connection is reset
    LongHeaderLine,  // the normal page with one header line of `bytes` bytes (CR LF not counted)
    Slow,            // the normal reply after `delay`; cut off without a reply by Stop
    NeverReply,      // nothing until Stop, then the connection is closed without a reply
    HugeBody,  // status 200 and a body of `bytes` bytes framed as `framing`, made as it is sent
    Trickle,   // the normal reply, head included, `bytes` bytes every `delay`; Stop cuts it off
  };

  // How a huge body's end is told.
  enum class Framing {
    ContentLength,  // a Content-Length header
    Chunked,        // Transfer-Encoding: chunked
    UntilClose,     // neither: the body ends when the connection closes
  };

  Kind kind = Kind::Status;
  int code = 0;
  std::string location;
  std::size_t bytes = 0;
  std::chrono::milliseconds delay{0};
  Framing framing = Framing::ContentLength;

  static Fault Status(int code);
  static Fault Redirect(int code, std::string location);
  static Fault LocationOn200(std::string location = "/elsewhere");
  static Fault EmptyBody();
  static Fault CutBody();
  static Fault ResetBeforeHeaders();
  static Fault ResetMidBody();
  static Fault LongHeaderLine(std::size_t bytes = 20000);
  static Fault Slow(std::chrono::milliseconds delay);
  static Fault NeverReply();
  static Fault HugeBody(std::size_t bytes, Framing framing = Framing::ContentLength);
  static Fault Trickle(std::size_t bytes, std::chrono::milliseconds every);

  // A short name for test output, e.g. "Status500", "Slow250ms", "HugeBody1GiBChunked".
  std::string Name() const;
};

// A fault as text, e.g. "status:500", "slow:250", "huge:1G:chunked"; FaultForms() lists the
// forms. Throws std::invalid_argument naming what is wrong.
Fault ParseFault(std::string_view text);
// One line per form, for the program's --help.
std::string FaultForms();

// The page a fault is put on, as the program's --fault names it: "general" (the general index),
// a sector code such as "TBSI", "companies", or a request target beginning with "/".
// Throws std::invalid_argument for anything else.
std::string PageTargetNamed(std::string_view name);
// "PAGE=FAULT" as --fault takes it. The fault begins after the first "=" that leaves a valid one,
// since a target's query holds "=" too. Throws std::invalid_argument.
std::pair<std::string, Fault> ParseFaultOption(std::string_view text);

struct RecordedRequest {
  std::string method;
  std::string target;  // path and query as on the request line
  std::string path;    // target up to '?'
  std::string query;   // after '?', undecoded; empty when none
  bool has_query = false;
  std::string version;  // "HTTP/1.1"
  // Header lines as received, in order; names as sent, values without surrounding blanks.
  std::vector<std::pair<std::string, std::string>> headers;
  std::string head;  // the request line and header lines, raw, through the empty line

  // The first value of a header, name compared without case.
  std::optional<std::string> header(std::string_view name) const;
  std::size_t header_count(std::string_view name) const;
};

// Parses a raw request head ("GET /x HTTP/1.1\r\nName: value\r\n...\r\n\r\n").
RecordedRequest ParseRequestHead(std::string head);

// The sample portal on 127.0.0.1, serving on its own threads from construction until Stop().
// Every page is served for any Host header, so one origin stands for both portal hosts.
// All member functions are thread-safe.
class SamplePortal {
 public:
  // port 0: any free port. Throws std::runtime_error when the port cannot be bound.
  explicit SamplePortal(unsigned variant = kDefaultVariant, int port = 0);
  ~SamplePortal();  // Stop()
  SamplePortal(const SamplePortal&) = delete;
  SamplePortal& operator=(const SamplePortal&) = delete;

  int port() const;
  std::string url() const;  // "http://127.0.0.1:PORT"
  const SampleData& data() const;
  // The cookie that every response sets, as a client sends it back: "JSESSIONID=...".
  std::string cookie() const;

  // Serve exactly this body (status 200) for one target, instead of the sample page.
  void SetPage(std::string target, std::string body);
  void ClearPages();
  // Every request for the target gets the fault until ClearFaults().
  void SetFault(std::string target, Fault fault);
  void ClearFaults();

  // Every request received so far, in order of arrival.
  std::vector<RecordedRequest> requests() const;
  void ClearRequests();
  // Waits until at least `count` requests have been recorded; false on time-out.
  bool WaitForRequests(std::size_t count, std::chrono::milliseconds timeout) const;

  // Stops listening, wakes slow and hanging replies (their connections close without a reply),
  // and returns once every connection thread has ended. Idempotent.
  void Stop();

 private:
  class Impl;
  std::unique_ptr<Impl> impl_;
};

// A port on 127.0.0.1 that nothing listens on (bound, read and closed), for refused connections.
int UnusedLoopbackPort();

}  // namespace tdwl::portal
