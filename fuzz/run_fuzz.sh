#!/usr/bin/env bash
# Builds one libFuzzer target with clang (address and undefined-behaviour sanitizers) against
# the sources it exercises (the platform library's network sources, or the kit's drawing
# core with the canvas) and runs it for a bounded time.
#   run_fuzz.sh <source dir> <work dir> <target name> <seconds>
set -euo pipefail
src=$1 work=$2 target=$3 seconds=$4
mkdir -p "$work/$target.corpus"
cxx=${QLN_FUZZ_CXX:-clang++}
flags=(-std=c++20 -O1 -g -fPIC -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined
       -fno-sanitize=vptr -DQLNPLATFORM_BUILD -I"$src/platform/include" -I"$src/platform/src")
declare -A extra=() # per-source instruction-set flags
if [ "$target" = fuzz_drawing ]; then
    flags+=(-DLUSTRELKIT_BUILD -I"$src/uikit/include" -I"$src/uikit/src")
    read -r -a qt <<<"$(pkg-config --cflags Qt6Gui)"
    read -r -a libs <<<"$(pkg-config --libs Qt6Gui)"
    sources=("$src/fuzz/$target.cpp" "$src/platform/src/SysUtils.cpp" "$src/platform/src/Types.cpp"
             "$src/platform/src/Graphics.cpp" "$src/platform/src/graphics_canvas.cpp"
             "$src/uikit/src"/bGraphics*.cpp "$src/uikit/src/LustrelTools_draw.cpp")
    extra["$src/uikit/src/bGraphics_kernels_sse2.cpp"]="-msse2"
    extra["$src/uikit/src/bGraphics_kernels_avx2.cpp"]="-mavx2 -mfma"
    headers=("$src/platform/include/qlnplatform"/*.h "$src/uikit/include/LustrelKit"/*.h "$src/uikit/src"/*.h)
else
    read -r -a qt <<<"$(pkg-config --cflags Qt6Core libcurl pugixml zlib)"
    read -r -a libs <<<"$(pkg-config --libs Qt6Core libcurl pugixml zlib)"
    sources=("$src/fuzz/$target.cpp" "$src/platform/src/SysUtils.cpp" "$src/platform/src/Streams.cpp"
             "$src/platform/src/Wire.cpp" "$src/platform/src/Logging.cpp" "$src/platform/src"/http/*.cpp
             "$src/platform/src"/soap/*.cpp
             "$src/platform/src"/xml/*.cpp)
    headers=("$src/platform/include/qlnplatform"/*.h "$src/platform/include/qlnplatform/soap"/*.h
             "$src/platform/src"/*/*.h)
fi
bin="$work/$target"
newest=$(ls -t "${sources[@]}" "${headers[@]}" | head -1)
if [ ! -x "$bin" ] || [ "$newest" -nt "$bin" ]; then
    # One object per source, compiled side by side; the fuzzer runtime comes in at the link.
    objdir="$work/$target.objs"
    mkdir -p "$objdir"
    pids=()
    objs=()
    for s in "${sources[@]}"; do
        o="$objdir/$(echo "${s#$src/}" | tr '/' '_').o"
        objs+=("$o")
        read -r -a isa <<<"${extra[$s]:-}"
        "$cxx" "${flags[@]/-fsanitize=fuzzer,address,undefined/-fsanitize=fuzzer-no-link,address,undefined}" \
            "${isa[@]}" "${qt[@]}" -c "$s" -o "$o" &
        pids+=($!)
    done
    for p in "${pids[@]}"; do wait "$p"; done
    "$cxx" "${flags[@]}" "${objs[@]}" "${libs[@]}" -o "$bin.tmp"
    mv "$bin.tmp" "$bin"
fi
seeds=()
[ -d "$src/fuzz/seeds/$target" ] && seeds=("$src/fuzz/seeds/$target")
cd "$work"
"$bin" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=65536 \
    -print_final_stats=1 "$target.corpus" "${seeds[@]}"
