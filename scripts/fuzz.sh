#!/usr/bin/env bash
# Builds the fuzz targets (the fuzz preset) and runs one target, or all of them two at
# a time, for a given number of seconds each over its corpus.
#
#   bash scripts/fuzz.sh [all | <target>...] [--seconds N] [--jobs N]
#
# Corpora grow in build/fuzz/corpus/<target>, seeded first from the blocks the build
# generates (fuzz_abc_block) or from the small inputs below. Inputs that crash, leak or
# time out are written to build/fuzz/artifacts/; each run's log is
# build/fuzz/logs/<target>.log. The summary lists executions and coverage per target.
set -euo pipefail
cd "$(dirname "$0")/.."

targets=()
seconds=600
jobs=2
while [[ $# -gt 0 ]]; do
  case "$1" in
    --seconds) seconds=$2; shift 2 ;;
    --jobs) jobs=$2; shift 2 ;;
    all) targets=(fuzz_abc_block fuzz_xml fuzz_text fuzz_regex fuzz_number fuzz_date fuzz_e4x fuzz_json fuzz_movie fuzz_amf3 fuzz_compression fuzz_config fuzz_shader fuzz_sound); shift ;;
    *) targets+=("$1"); shift ;;
  esac
done
[[ ${#targets[@]} -gt 0 ]] || targets=(fuzz_abc_block fuzz_xml fuzz_text fuzz_regex fuzz_number fuzz_date fuzz_e4x fuzz_json fuzz_movie fuzz_amf3 fuzz_compression fuzz_config fuzz_shader fuzz_sound)

bash scripts/install-deps.sh fuzz
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "${BUILD_JOBS:-3}" --target abc_seeds movie_seeds amf3_seeds "${targets[@]}"

build=build/fuzz
mkdir -p "$build/artifacts" "$build/logs"

# seed <target> <name> <bytes as printf format>
seed() {
  mkdir -p "$build/seeds/$1"
  printf "%b" "$3" >"$build/seeds/$1/$2"
}
rm -rf "$build/seeds"
mkdir -p "$build/seeds/fuzz_abc_block"
"$build/fuzz/abc_seeds" "$build/seeds/fuzz_abc_block"
mkdir -p "$build/seeds/fuzz_movie"
"$build/fuzz/movie_seeds" "$build/seeds/fuzz_movie"
mkdir -p "$build/seeds/fuzz_amf3"
"$build/fuzz/amf3_seeds" "$build/seeds/fuzz_amf3"
# The first byte of each of these picks the target's switches.
seed fuzz_xml tags '\x07<?xml version="1.0"?><a b="1.5e3" c=\x27&amp;&#65;&#x42;\x27>t&lt;x&gt;<b/><![CDATA[c]]></a>'
seed fuzz_xml doctype '\x1a<!DOCTYPE r [<!ENTITY e "v">]><!-- c --><r n="-2" w=" 7x">  a  &nbsp; b </r>'
seed fuzz_xml units '\x05<\x00a\x00 \x00x\x00=\x00"\x00&\x00q\x00u\x00o\x00t\x00;\x00"\x00/\x00>\x00'
seed fuzz_e4x tree '\x00<p:a xmlns:p="urn:u" x="1&amp;&#x41;"><b>t</b><![CDATA[c]]><!--n--><?pi v?></p:a>'
seed fuzz_e4x document '\x98<?xml version="1.0"?><!DOCTYPE a [<!ELEMENT a ANY>]><a xml:lang="en"> x <c/></a>'
seed fuzz_e4x refname '\x00<a&#10;b x&#61;="1"><c&amp;d/></a&#10;b>'
seed fuzz_e4x list '\x20<><a/>&lt;<b xmlns="urn:v"><c/></b></>'
seed fuzz_text utf8 '\x01caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80 \xc0\xaf \xed\xa0\x80 \x80\x9f'
seed fuzz_text latin1 '\x0e\xef\xbb\xbfab\x81\x8d\xe9\xff\x80'
seed fuzz_text units '\x02\xff\xfe\x41\x00\x00\xd8\x00\xdc\x00\xdc\xac\x20'
seed fuzz_regex groups '\x01(a+)(b*)|c\x00[$1]\x00xaaabbc'
seed fuzz_regex classes '\x06^\\s*([^,]+),\\d{2,}\x00-\x00 key, 123\nnext,4'
seed fuzz_number decimal '\x01 -1.25e-3 '
seed fuzz_number hex '\x00 0x1Fz'
seed fuzz_number digits '\x03123456789012345678901234567890e-330'
seed fuzz_number uri '\x00http://a.b/c d?e=%41&f=%E2%82%AC%u20AC'
seed fuzz_date text 'Mon, 25 Dec 1995 13:30:00 +0430'
seed fuzz_date farthest 'Fri Sep 12 22:59:59 GMT+0000 275760'
seed fuzz_date slashes '2/30/2000 10:75 PM UTC+0100'
seed fuzz_json object '\x02{"a":[1,-0.5e3,007,true,null],"b":{"0":"x\\u00e9\\n","c\xc3\xa9":[[]]}}'
seed fuzz_json units '\x01[\x00"\x00\x00\xd8"\x00,\x00"\x00\\\x00u\x00d\x008\x000\x000\x00"\x00]\x00'
# zlib of "abc", raw deflate of "abc", and an LZMA header declaring 3 GiB with no stream.
seed fuzz_compression zlib '\x00\x78\x9c\x4b\x4c\x4a\x06\x00\x02\x4d\x01\x27'
seed fuzz_compression deflate '\x01\x4b\x4c\x4a\x06\x00'
seed fuzz_compression lzma-declared '\x02\x5d\x00\x00\x10\x00\x00\x00\x00\xc0\x00\x00\x00\x00'
seed fuzz_json deep '\x00[[[[[[[[[[[[[[[[{"":[[[[[[[[1]]]]]]]]}]]]]]]]]]]]]]]]'
# The first byte picks the file (0 mm.cfg, 1 mms.cfg, 2 oem.cfg) and the host trace flags.
seed fuzz_config mm '\x00# trace\n  PolicyFileLogAppend = 1\nTraceOutputFileName=trace_1.log\nTraceOutputFileName=../up\nMaxWarnings==+42x\nAS3Verbose=parse,memstats\nVTEShowFontFallbackColor=ff00\nPreloadSwf=a.swf\n'
seed fuzz_config mms '\x01avhardwaredisable = yes\n7 LocalStorageLimit=6\nNetworkRequestTimeout=45\nEnableSocketsTo=\nSettingsHost=cfg.vantor.invalid\nProductDownloadBaseUrl=http://a\nProductDownloadBaseUrl=[x]b\nAS3JIT=0\nGCOption=-memlimit=4096\nAssetCacheSize=100\r\n'
seed fuzz_config oem '\x02HeapSoftLimit=4097\nHeapHardLimit=0\nGPUMinSizePixels=-5\nAssetCacheSize=50\nScreenDPI=326\nFullScreenExitMessage=bye  \n'
seed fuzz_config utf16 '\x01\xff\xfeA\x00V\x00H\x00a\x00r\x00d\x00w\x00a\x00r\x00e\x00D\x00i\x00s\x00a\x00b\x00l\x00e\x00=\x001\x00\n\x00'
seed fuzz_config marks '\x0d\xef\xbb\xbfTraceOutputFileEnable=1\nTraceOutputFileName=t.txt\nErrorReportingEnable=true\n\x8e'
# The first byte of these picks the run's switches; the records follow, header first.
seed fuzz_shader copy '\x13\x81\x00\x00\x00\x04\x00\x00\x00\x00\x00\x00\x00\x04\x00\x00\x00\x00\x00\x00\x00\x84\x00\x0f\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x87\x00\x0f\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x82\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00'
seed fuzz_shader conditions '\x87\x81\x00\x00\x00\x0b\x00\x00\x00\x00\x00\x00\x00\x08\x00\x00\x00\x00\x00\x00\x00\x85\x00\x00\x02\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x21\x00\x00\x00\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x89\x00\x00\x00\x01\x00\x00\x00\x04\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x0d\x00\x00\x00\x02\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x8a\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x33\x00\x00\x00\x03\x00\x00\x00\x01\x00\x00\x00\x01\x00\x00\x00\x00\x00\x00\x00\x8b\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x84\x01\x0f\x02\x04\x00\x00\x00\x00\x00\x00\x00\x02\x00\x00\x00\x00\x00\x00\x00\x87\x00\x0e\x00\x04\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x82\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00'
# Switch byte, format word, chunk sizes, data: an MPEG-1 Layer III header for the stream
# layer, and for an ADPCM (codec 1) and a mu-law (codec 8) record.
seed fuzz_sound mpeg '\x01\x00\x00\x10\x20\x30\x40\x50\x60\x70\x80\xff\xfb\x90\x44\x00\x00\x00\x00\xff\xfb\x90\x44'
seed fuzz_sound adpcm '\x00\x1e\x00\x10\x20\x30\x40\x50\x60\x70\x80\x9f\x12\x34\x56\x78\x9a\xbc\xde\xf0'
seed fuzz_sound mulaw '\x00\x80\x00\x01\x22\x43\x64\x85\xa6\xc7\xe8\xff\x7f\x00\x80\x55\xd5'

run() {
  local target=$1
  local corpus="$build/corpus/$target"
  mkdir -p "$corpus"
  # The AMF3 writer's round trip runs with the collector working at every allocation.
  local launch=()
  [[ $target == fuzz_amf3 ]] && launch=(env ZUNDER_GC_STRESS=1)
  "${launch[@]}" "$build/fuzz/$target" "$corpus" "$build/seeds/$target" \
    -max_total_time="$seconds" -timeout=30 -rss_limit_mb=4096 -print_final_stats=1 \
    -artifact_prefix="$build/artifacts/$target-" >"$build/logs/$target.log" 2>&1
}

status=0
running=0
for target in "${targets[@]}"; do
  run "$target" &
  running=$((running + 1))
  if [[ $running -ge $jobs ]]; then
    wait -n || status=1
    running=$((running - 1))
  fi
done
while [[ $running -gt 0 ]]; do
  wait -n || status=1
  running=$((running - 1))
done

for target in "${targets[@]}"; do
  log="$build/logs/$target.log"
  done_line=$(grep -E '^Done [0-9]+ runs' "$log" | tail -1 || true)
  cov_line=$(grep -E '^#[0-9]+.*(DONE|pulse|NEW|REDUCE).*cov:' "$log" | tail -1 || true)
  runs=$(sed -E 's/^Done ([0-9]+) runs in ([0-9]+).*/\1 runs in \2 s/' <<<"$done_line")
  cov=$(sed -E 's/.*(cov: [0-9]+ ft: [0-9]+).*/\1/' <<<"$cov_line")
  if grep -qE 'ERROR: (libFuzzer|AddressSanitizer|LeakSanitizer)|runtime error:|SUMMARY: ' "$log"; then
    echo "$target: FAILED after ${runs:-?}, ${cov:-no coverage line}; see $log"
    status=1
  else
    echo "$target: ${runs:-no runs}, ${cov:-no coverage line}"
  fi
done
exit $status
