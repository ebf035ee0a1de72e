#!/usr/bin/env bash
# Builds the starting corpus of every fuzz target from the pages in pages/:
#   bash tests/fuzz/make_corpus.sh [OUT_DIR]   (default: tests/fuzz/corpus)
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
out=${1:-$here/corpus}
pages=$here/pages

# shellcheck disable=SC2059 # the format is the byte's octal escape
byte() { printf "\\$(printf '%03o' "$1")"; }

# One scanner operation: code (operation + 8 * marker), step byte, terminator byte.
# Operations: 0 find, 1 capture, 2 consume, 3 skip, 4 read, 5 new page, 6 filters.
# Markers: 0 table_back, 1 tasiChangePer, 2 ' height="18" >', 3 <!--, 4 'height="18">', 5 symbol=.
op() { byte "$1"; byte "$2"; byte "$3"; }
lt=60 gt=62
index_read() { op $((4 + 8 * 2)) 12 $lt; }
general_program() {
  op 3 0 0; index_read; index_read; index_read; op $((4 + 8 * 3)) 4 $lt; op $((3 + 8 * 1)) 0 0
  index_read
}
sector_program() { op 3 0 0; index_read; index_read; index_read; index_read; index_read; }
company_program() { # $1 companies
  local n cell
  for ((n = 0; n < $1; n++)); do
    op $((0 + 8 * 5)) 0 0; op 1 7 $gt; op 2 0 0
    for cell in 1 2 3 4 5 6 7 8 9 10 11 12 13; do
      case $cell in
        1 | 6 | 11 | 12 | 13) op $((4 + 8 * 4)) 12 $lt ;;
        *) op $((3 + 8 * 4)) 0 0 ;;
      esac
    done
  done
}
# Searches for page bytes, a new page from offset 40, captures with odd steps, the filters.
mixed_program() {
  op $((0 + 8 * 20)) 1 7; op 1 20 $gt; op 6 46 48; op 5 0 40; op $((4 + 8 * 2)) 0 $lt
  op $((3 + 8 * 10)) 3 3; op 1 0 $lt; op 2 0 0; op $((4 + 8 * 31)) 2 200
}
program() { # $1 operation count, then the function that writes them
  byte "$1"
  "$2" "${@:3}"
}

names() { # the lookup's answers, NUL-separated: commas, line breaks, high bytes, an empty one
  printf 'Al Rajhi Bank\0Othaim, Markets\0STC\r\nTelecom\0\0\xd8\xa7\xd9\x84\xd8\xb1\xd8\xa7\xd8\xac\xd8\xad\xd9\x8a'
}

rm -rf "$out"
mkdir -p "$out"/fuzz_scanner "$out"/fuzz_index_page "$out"/fuzz_company_page "$out"/fuzz_quote_line

for page in general_index sector_index all_companies; do
  cp "$pages/$page.html" "$out/fuzz_index_page/$page"
done
head -c 300 "$pages/general_index.html" >"$out/fuzz_index_page/general_index_cut"

block=$(names | wc -c)
for page in all_companies general_index; do
  { byte "$block"; names; cat "$pages/$page.html"; } >"$out/fuzz_company_page/$page"
done
{ byte 0; cat "$pages/all_companies.html"; } >"$out/fuzz_company_page/all_companies_no_names"
{ byte "$block"; names; head -c 700 "$pages/all_companies.html"; } \
  >"$out/fuzz_company_page/all_companies_cut"

{ program 7 general_program; cat "$pages/general_index.html"; } >"$out/fuzz_scanner/general_index"
{ program 6 sector_program; cat "$pages/sector_index.html"; } >"$out/fuzz_scanner/sector_index"
{ program 49 company_program 3; op $((0 + 8 * 5)) 0 0; cat "$pages/all_companies.html"; } \
  >"$out/fuzz_scanner/all_companies"
{ program 9 mixed_program; cat "$pages/general_index.html"; } >"$out/fuzz_scanner/mixed"

# Quote lines: fields end at a backslash and the last byte picks the order.
printf '1120\\ Al Rajhi, Bank\r\n\\ 1200.00\\ 1250.00\\ 1190.25\\ 1234.50\\ 2000000\\ 21/12/2024\\ \001' \
  >"$out/fuzz_quote_line/metastock"
printf '9999\\ \\ 10100.50\\ 10250.75\\ 9990.25\\ 10200.00\\ 123456789\\ 21/12/2024\\ \000' \
  >"$out/fuzz_quote_line/amibroker"
printf '20103\\ \xd8\xa7,\r\\ \\ \\ 79.5\\ \\ \\ 21.12.2024\\ \001' >"$out/fuzz_quote_line/empty_fields"
