# What the accuracy scripts share; sourced, not run, from the source tree's
# root with `count`, `seed`, `jobs`, `build` and `work` set.

# Builds qolm-decode in the optimised build and sets `decode` to it.
build_decoder() {
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$build" -j "$jobs" --target qolm-decode >/dev/null
  decode=$build/tools/decode/qolm-decode
}

# Writes, in a fresh $work, the held-out digit strings of 3 to 6 digits in
# $work/$1 and every demo word that is not a digit, spoken alone, a third
# as many, in $work/other.
synthesize_sets() {
  rm -rf "$work"
  mkdir -p "$work"
  tools/train/synthesize.py --out "$work/$1" --count "$count" --seed "$seed" --split heldout \
    --digits 3-6 --augment none --jobs "$jobs" >/dev/null
  sed -n '/^yes$/,$p' tools/train/demo-vocabulary.txt >"$work/other-words.txt"
  tools/train/synthesize.py --out "$work/other" --count $((count / 3)) --seed "$seed" --split heldout \
    --vocabulary "$work/other-words.txt" --words 1-1 --augment none --jobs "$jobs" >/dev/null
}
