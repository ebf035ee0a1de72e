// Writes each input as tdwl.mdb and looks company names up through a run's lookup, so through the
// Jet reader process for a Jet file. Whatever the bytes, every lookup returns a name or a
// DatabaseError that names the file, within the reader's time limit; this process never crashes or
// hangs. (That no reader is left behind is checked by the tests: libFuzzer has children of its
// own.)

#include <stdlib.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "refdata/reference_database.h"

namespace tdwl::fuzz {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr auto kTimeLimit = 2s;

// A folder for one input's file, removed with it (libFuzzer may end the process without running
// static destructors).
class Folder {
 public:
  Folder() {
    std::string pattern = (fs::temp_directory_path() / "tdwl-fuzz-jet-XXXXXX").string();
    FUZZ_CHECK(mkdtemp(pattern.data()) != nullptr);
    path_ = pattern;
  }
  ~Folder() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

}  // namespace
}  // namespace tdwl::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tdwl;
  const fuzz::Folder folder;
  const std::filesystem::path path = folder.path() / refdata::kReferenceDatabaseFile;
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    FUZZ_CHECK(out.good());
  }

  refdata::CompanyNameLookup lookup(path, {TDWL_JET_READER, fuzz::kTimeLimit});
  // A row, a duplicated id, a NULL name, a symbol with no row; the first error ends the run.
  for (const char* symbol : {"1120", "3030", "9001", "5555"}) {
    const auto started = std::chrono::steady_clock::now();
    try {
      const std::string name = lookup.EnglishName(symbol);
      FUZZ_CHECK(lookup.EnglishName(symbol) == name);
    } catch (const refdata::DatabaseError& error) {
      FUZZ_CHECK(std::string_view(error.what()).starts_with(path.string() + ": "));
      break;
    }
    FUZZ_CHECK(std::chrono::steady_clock::now() - started <
               fuzz::kTimeLimit + std::chrono::seconds(2));
  }
  return 0;
}
