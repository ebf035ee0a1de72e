# Writes the company list (CSV "id,name_en", header first) as a C++ table.
# Usage: cmake -DCSV=in.csv -DOUT=out.cpp -P generate_listed_companies.cmake
file(STRINGS ${CSV} lines ENCODING UTF-8)
list(POP_FRONT lines header)
if(NOT header STREQUAL "id,name_en")
  message(FATAL_ERROR "${CSV}: unexpected header '${header}'")
endif()
set(rows "")
set(count 0)
foreach(line IN LISTS lines)
  if(line STREQUAL "")
    continue()
  endif()
  string(FIND "${line}" "," comma)
  if(comma LESS 1)
    message(FATAL_ERROR "${CSV}: bad row '${line}'")
  endif()
  string(SUBSTRING "${line}" 0 ${comma} id)
  math(EXPR name_start "${comma} + 1")
  string(SUBSTRING "${line}" ${name_start} -1 name)
  string(REPLACE "\\" "\\\\" name "${name}")
  string(REPLACE "\"" "\\\"" name "${name}")
  string(APPEND rows "    {\"${id}\", \"${name}\"},\n")
  math(EXPR count "${count} + 1")
endforeach()
file(WRITE ${OUT}.tmp "// Generated from tadawul-companies.csv at build time; do not edit.
#include <array>

#include \"listed_companies.h\"

namespace tdwl::portal {
namespace {
constexpr std::array<ListedCompany, ${count}> kCompanies = {{
${rows}}};
}  // namespace

std::span<const ListedCompany> ListedCompanies() { return kCompanies; }

}  // namespace tdwl::portal
")
file(COPY_FILE ${OUT}.tmp ${OUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUT}.tmp)
