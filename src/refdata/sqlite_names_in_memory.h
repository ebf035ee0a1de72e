#pragma once

#include <string>
#include <unordered_map>

struct sqlite3;

namespace tdwl::refdata {

// comp_inf's names by id, in code page 1256 (NULL names empty).
using NamesById = std::unordered_map<std::string, std::string>;

struct NamesRead {
  enum Outcome {
    kInMemory,  // `names` answers every lookup exactly as the per-name query would
    kPerName,   // that cannot be shown for this file: keep the per-name query
    kFailed,    // locked by another program, or interrupted by the limits: see `error`
  };
  Outcome outcome = kPerName;
  NamesById names;
  std::string error;  // the engine's message
};

// Reads comp_inf whole where the file shows that this changes no answer. Call inside a read
// transaction, so that what is checked and what is read are one state of the file.
NamesRead ReadNamesIfExact(sqlite3* db);

}  // namespace tdwl::refdata
