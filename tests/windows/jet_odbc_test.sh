#!/usr/bin/env bash
# Runs jet_odbc_test under wine with this machine's mdbtools ODBC driver registered, for this
# run only, under the name of Microsoft's Access driver. The driver is given the file's Windows
# path (Z:\...), which it cannot open; it then looks for a file of that name in each folder of
# MDBPATH, so a link of that name in a folder of the test's own leads it to the fixture.
#   jet_odbc_test.sh WINE_RUN TEST_PROGRAM FIXTURE
set -euo pipefail
wine_run=$1
program=$2
fixture=$3
driver=/usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH)/odbc/libmdbodbcW.so
if [ ! -e "$driver" ]; then
  echo "jet_odbc_test: no $driver (Debian package odbc-mdbtools)" >&2
  exit 1
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf '[Microsoft Access Driver (*.mdb, *.accdb)]\nDriver=%s\n' "$driver" >"$work/odbcinst.ini"
windows_name="Z:${fixture//\//\\}"
ln -s "$fixture" "$work/$windows_name"
ODBCSYSINI=$work ODBCINSTINI=odbcinst.ini MDBPATH=$work TDWL_TEST_JET_FILE=$windows_name \
  "$wine_run" "$program"
