#!/usr/bin/env bash
# The guide scan side by side with two XML libraries on one generated XMLTV
# file (1,000,000 programmes, about 390 MB, and its gzip form), each case in
# its own process so its peak RSS is its own. The files are written into the
# build directory (build/bench/xmltv) on the first run and reused.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bin="$root/build/bench/services_xmltv_scan_bench"
export OLVO_XMLTV_DIR="${OLVO_XMLTV_DIR:-$root/build/bench/xmltv}"
"$bin" --benchmark_filter='^BM_GenerateFiles'
for case in BM_ScanPlain BM_ScanGzip BM_ReadStore 'BM_Hostile/0' 'BM_Hostile/1' 'BM_Hostile/2' 'BM_Hostile/3' \
            BM_PeerPugixmlDom BM_PeerExpatCount; do
  "$bin" --benchmark_filter="^$case" 2>/dev/null | tail -n +4 || true
done
echo "floor: gzip -dc > /dev/null"
/usr/bin/time -f "  %e s, peak RSS %M KB" gzip -dc "$OLVO_XMLTV_DIR/guide_1m.xml.gz" > /dev/null
