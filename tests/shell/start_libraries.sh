#!/bin/bash
# The program starts without the libraries only later work needs: text recognition comes from
# its plugin, libcurl and libarchive are opened on their first call. Linking one of them again
# would load it, and everything it pulls in, before the first window.
# usage: start_libraries.sh <program> <text-recognition plugin>
set -u
program=$1
plugin=$2
status=0
needed() { readelf -d "$1" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'; }
late=$(needed "$program" | grep -E '^lib(tesseract|lept|curl|archive|gomp)\.' || true)
if [ -n "$late" ]; then
  echo "$program loads at start: $(echo $late)"
  status=1
fi
if ! needed "$plugin" | grep -q '^libtesseract\.'; then
  echo "$plugin does not hold the engine (no libtesseract)"
  status=1
fi
exported=$(readelf --dyn-syms -W "$plugin" | awk '$5 == "GLOBAL" && $7 != "UND" && $4 == "FUNC" {print $8}')
if [ "$exported" != "pv_ocr_plugin_make_engine" ]; then
  echo "$plugin must export its entry alone, it exports: $(echo $exported)"
  status=1
fi
[ $status -eq 0 ] && echo "the start loads none of the later libraries"
exit $status
