#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

// A reader of the portal's pages that follows the reading rules word for word: find the marker
// (1-based position, 0 when missing), capture from position + step up to the terminator, keep
// digits and dots, cut the text through the terminator. Written apart from the importer so that
// a test of the sample pages does not lean on the code it is meant to check.
namespace tdwl::literal {

class Reader {
 public:
  explicit Reader(std::string text) : text_(std::move(text)) {}

  void Skip(std::string_view marker) {
    Find(marker);
    Cut();
  }

  std::string Read(std::string_view marker, int step, char terminator) {
    Find(marker);
    std::string raw = Capture(step, terminator);
    Cut();
    return Keep(raw);
  }

  bool Has(std::string_view marker) const { return text_.find(marker) != std::string::npos; }
  // A capture that ran off the end of the text: the sample pages never allow one.
  bool overran() const { return overran_; }

 private:
  void Find(std::string_view marker) {
    const std::size_t at = text_.find(marker);
    position_ = at == std::string::npos ? 0 : at + 1;
  }

  std::string Capture(int step, char terminator) {
    position_ += std::size_t(step);
    std::string capture;
    while (position_ <= text_.size() && text_[position_ - 1] != terminator) {
      capture.push_back(text_[position_ - 1]);
      ++position_;
    }
    if (position_ > text_.size()) overran_ = true;
    return capture;
  }

  void Cut() { text_.erase(0, std::min(position_, text_.size())); }

  static std::string Keep(std::string_view raw) {
    std::string kept;
    for (char c : raw) {
      if (c == '.' || (c >= '0' && c <= '9')) kept.push_back(c);
    }
    return kept;
  }

  std::string text_;
  std::size_t position_ = 0;
  bool overran_ = false;
};

inline constexpr std::string_view kValue = " height=\"18\" >";
inline constexpr std::string_view kCell = "height=\"18\">";

using IndexRead = std::array<std::string, 5>;  // open, high, low, close, vol

inline IndexRead ReadGeneralIndex(std::string page, bool* overran = nullptr) {
  Reader r(std::move(page));
  IndexRead v;
  r.Skip("table_back");
  v[0] = r.Read(kValue, 12, '<');
  v[1] = r.Read(kValue, 12, '<');
  v[2] = r.Read(kValue, 12, '<');
  v[3] = r.Read("<!--", 4, '<');
  r.Skip("tasiChangePer");
  v[4] = r.Read(kValue, 12, '<');
  if (overran) *overran = r.overran();
  return v;
}

inline IndexRead ReadSector(std::string page, bool* overran = nullptr) {
  Reader r(std::move(page));
  IndexRead v;
  r.Skip("table_back");
  for (std::string& value : v) value = r.Read(kValue, 12, '<');
  if (overran) *overran = r.overran();
  return v;
}

struct CompanyRead {
  std::string symbol, close, vol, open, high, low;
  bool operator==(const CompanyRead&) const = default;
};

inline std::vector<CompanyRead> ReadCompanies(std::string page, bool* overran = nullptr) {
  Reader r(std::move(page));
  std::vector<CompanyRead> companies;
  while (r.Has("symbol=")) {
    CompanyRead c;
    c.symbol = r.Read("symbol=", 7, '>');
    std::array<std::string, 14> cells;  // 1-based
    for (int n = 1; n <= 13; ++n) {
      if (n == 1 || n == 6 || n >= 11) {
        cells[std::size_t(n)] = r.Read(kCell, 12, '<');
      } else {
        r.Skip(kCell);
      }
    }
    c.close = cells[1];
    c.vol = cells[6];
    c.open = cells[11];
    c.high = cells[12];
    c.low = cells[13];
    companies.push_back(c);
  }
  if (overran) *overran = r.overran();
  return companies;
}

}  // namespace tdwl::literal
