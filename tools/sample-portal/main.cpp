// tdwl-sample-portal: serves the sample pages on 127.0.0.1 until SIGINT or SIGTERM.
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fault.h"
#include "sample_data.h"
#include "sample_portal.h"

namespace {

// "TBSI, TISI,\n   TCSI, ...": the help's line breaks after the second code.
std::string SectorCodeList() {
  std::string list;
  const std::vector<std::string_view> codes = tdwl::portal::SectorCodes();
  for (std::size_t i = 0; i < codes.size(); ++i) {
    if (i > 0) list += i == 2 ? ",\n                      " : ", ";
    list += codes[i];
  }
  return list;
}

std::string Usage() {
  return "Usage: tdwl-sample-portal [--port N] [--variant N] [--port-file PATH] "
         "[--fault PAGE=FAULT]...\n"
         "\n"
         "Serves made-up pages in the layouts of the exchange portal's nine index pages and its\n"
         "all-companies page over HTTP on 127.0.0.1, for trying tdwl and tdwl-import without the\n"
         "internet, e.g. TDWL_PORTAL_URL=http://127.0.0.1:PORT tdwl-import. Every page is served\n"
         "for any host name, with the portal's session cookie.\n"
         "\n"
         "  --port N            the port to listen on; 0 (the default) picks a free one\n"
         "  --variant N         the variant of the made-up prices (default 1); the same variant\n"
         "                      gives the same pages\n"
         "  --port-file PATH    also write the portal's URL to PATH once it listens (written\n"
         "                      whole, by renaming)\n"
         "  --fault PAGE=FAULT  answer every request for PAGE with FAULT; may be given again.\n"
         "                      PAGE is general (the general index), a sector code (" +
         SectorCodeList() +
         "), companies, or a request\n"
         "                      target beginning with /. FAULT is one of:\n" +
         tdwl::portal::FaultForms(24, 56) +
         "                      e.g. --fault companies=huge:1G:chunked --fault TBSI=status:500\n"
         "  --help              show this text\n"
         "\n"
         "Prints \"tdwl-sample-portal: listening on URL\" once it listens and serves until SIGINT\n"
         "or SIGTERM, then exits 0. Exits 1 when the port cannot be bound or the port file cannot\n"
         "be written, and 2 on bad arguments.\n";
}

struct Options {
  int port = 0;
  unsigned variant = tdwl::portal::kDefaultVariant;
  std::optional<std::string> port_file;
  tdwl::portal::SamplePortal::Faults faults;
  bool help = false;
};

unsigned long Number(std::string_view option, const std::string& text, unsigned long most) {
  std::size_t used = 0;
  unsigned long value = 0;
  try {
    value = std::stoul(text, &used);
  } catch (const std::exception&) {
    used = 0;
  }
  if (used == 0 || used != text.size() || text.front() == '-' || value > most) {
    throw std::invalid_argument(std::string(option) + ": not a number up to " +
                                std::to_string(most) + ": '" + text + "'");
  }
  return value;
}

Options Parse(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) throw std::invalid_argument(std::string(argument) + " needs a value");
      return argv[++i];
    };
    if (argument == "--help" || argument == "-h") {
      options.help = true;
    } else if (argument == "--port") {
      options.port = int(Number(argument, value(), 65535));
    } else if (argument == "--variant") {
      options.variant = unsigned(Number(argument, value(), 0xFFFFFFFFul));
    } else if (argument == "--port-file") {
      options.port_file = value();
    } else if (argument == "--fault") {
      options.faults.push_back(tdwl::portal::ParseFaultOption(value()));
    } else {
      throw std::invalid_argument("unknown argument '" + std::string(argument) + "'");
    }
  }
  return options;
}

// Written beside the target and renamed, so that a script polling the file never reads half.
void WritePortFile(const std::string& path, const std::string& url) {
  const std::string partial = path + ".partial";
  {
    std::ofstream out(partial, std::ios::binary | std::ios::trunc);
    out << url << '\n';
    if (!out.flush()) throw std::runtime_error("cannot write " + partial);
  }
  std::filesystem::rename(partial, path);
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  try {
    options = Parse(argc, argv);
  } catch (const std::exception& error) {
    std::cerr << "tdwl-sample-portal: " << error.what() << "\n\n" << Usage();
    return 2;
  }
  if (options.help) {
    std::cout << Usage();
    return 0;
  }

  // Blocked before any thread starts, so that only sigwait below sees them.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

  try {
    tdwl::portal::SamplePortal portal(options.variant, options.port, std::move(options.faults));
    if (options.port_file) WritePortFile(*options.port_file, portal.url());
    std::cout << "tdwl-sample-portal: listening on " << portal.url() << std::endl;
    int received = 0;
    sigwait(&stop_signals, &received);
    portal.Stop();
  } catch (const std::exception& error) {
    std::cerr << "tdwl-sample-portal: " << error.what() << '\n';
    return 1;
  }
  return 0;
}
