#!/usr/bin/env bash
# Side by side: our M3U parser and the npm package iptv-playlist-parser on
# the same generated playlists (10,000, 100,000 and 1,000,000 entries).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bin="$root/build/bench/services_m3u_parse_bench"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
OLVO_M3U_GENERATE="$work" "$bin"
( cd "$root/bench/peers" && [ -d node_modules/iptv-playlist-parser ] || npm install --silent --no-audit --no-fund >/dev/null )
"$bin" --benchmark_filter=BM_ParseM3uFile
node --max-old-space-size=8192 "$root/bench/peers/m3u_peer.js" "$work"/gen_10000.m3u "$work"/gen_100000.m3u "$work"/gen_1000000.m3u
