#include "cli/import_options.h"

#include <vector>

namespace tdwl::cli {

namespace {

std::array<bool, kSourceCount> ParseSources(std::string_view list) {
  std::array<bool, kSourceCount> ticked{};
  if (list == "all") {
    ticked.fill(true);
    return ticked;
  }
  if (list == "none") return ticked;
  std::size_t begin = 0;
  while (begin <= list.size()) {
    const std::size_t comma = std::min(list.find(',', begin), list.size());
    const std::string_view name = list.substr(begin, comma - begin);
    const std::optional<SourceId> id = SourceFromCommandName(name);
    if (!id) throw UsageError("unknown source \"" + std::string(name) + "\"");
    ticked[static_cast<std::size_t>(*id)] = true;
    begin = comma + 1;
  }
  return ticked;
}

ColumnOrder ParseOrder(std::string_view value) {
  if (value == "amibroker") return ColumnOrder::AmiBroker;
  if (value == "metastock") return ColumnOrder::MetaStock;
  throw UsageError("unknown order \"" + std::string(value) + "\" (amibroker or metastock)");
}

}  // namespace

ImportOptions ParseImportArguments(std::span<const std::string_view> arguments) {
  ImportOptions options;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    std::string_view argument = arguments[i];
    std::optional<std::string_view> inline_value;
    if (const auto equals = argument.find('=');
        argument.starts_with("--") && equals != argument.npos) {
      inline_value = argument.substr(equals + 1);
      argument = argument.substr(0, equals);
    }
    const auto value = [&]() -> std::string_view {
      if (inline_value) return *inline_value;
      if (i + 1 >= arguments.size()) throw UsageError(std::string(argument) + " needs a value");
      return arguments[++i];
    };
    if (argument == "--help" || argument == "-h") {
      options.help = true;
    } else if (argument == "--verbose" || argument == "-v") {
      options.verbose = true;
    } else if (argument == "--order") {
      options.order = ParseOrder(value());
    } else if (argument == "--sources") {
      options.ticked = ParseSources(value());
    } else if (argument == "--portal") {
      options.portal = std::string(value());
    } else {
      throw UsageError("unknown argument \"" + std::string(arguments[i]) + "\"");
    }
  }
  return options;
}

std::string UsageText() {
  return R"(Usage: tdwl-import [--order amibroker|metastock] [--sources LIST] [--portal URL] [--verbose]

Imports the day's prices of the Saudi stock exchange from the exchange's portal and writes the
quote file in the working directory: "Am" + date digits + ".txt" in AmiBroker column order,
"Me" + date digits + ".txt" in MetaStock order (the date digits come from your short date format).

  --order ORDER     amibroker (the default) or metastock. MetaStock lines carry the company's
                    English name from tdwl.mdb in the working directory.
  --sources LIST    all (the default), none, or a comma-separated list of
                    general,banks,industry,cement,services,electricity,telecom,insurance,
                    agriculture,companies
  --portal URL      the portal's scheme, host and port, e.g. http://127.0.0.1:8080; overrides the
                    environment variable TDWL_PORTAL_URL. The default is the exchange's portal.
  --verbose         log every request (URL, status, bytes, time) to standard error
  --help            show this text

Prints the written file's name and exits 0. On failure prints the failure text and its cause on
standard error, writes no file and exits 1; a reply body larger than 256 MiB is such a failure.
Bad arguments exit 2. SIGINT or SIGTERM stops the import: no file is written, the earlier one
stays, and the exit status is 130. Putting the written file in place is the one moment a stop
cannot undo: a stop after it is too late, the file stands, its name is printed and the exit status
is 0. The file is written under a temporary name beside it first; temporary files left by an
import that was killed are removed by the next one in that folder.
)";
}

}  // namespace tdwl::cli
