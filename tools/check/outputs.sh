#!/bin/sh
# Records what the system shows and plays, so a change that must not alter behaviour can be
# checked byte for byte:  tools/check/outputs.sh BINDIR OUTDIR, then `diff -r` two OUTDIRs.
#
# For every cartridge in ../shared/testdata/carts, with both renderers: the pictures of
# frames 300, 900 and 1500 under the START-every-120 script. Then 1800 frames of
# game_platformer's sound, and the README's tour (its four screenshots and its sound).
set -e
bin=$(cd "$1" && pwd)
mkdir -p "$2"
out=$(cd "$2" && pwd)
here=$(cd "$(dirname "$0")/../.." && pwd)
carts=$here/../shared/testdata/carts
script=$carts/start-every-120.txt
for cart in "$carts"/*.bin; do
    name=$(basename "$cart" .bin)
    for r in line cell; do
        "$bin/rova-bench" "$cart" --frames 1500 --script "$script" --renderer $r \
            --shot "300:$out/${name}_${r}_300.png" --shot "900:$out/${name}_${r}_900.png" \
            --shot "1500:$out/${name}_${r}_1500.png" >/dev/null 2>&1 &
    done
    wait
done
"$bin/rova-bench" "$carts/game_platformer.bin" --frames 1800 --script "$script" \
    --wav "$out/game_platformer.wav" >/dev/null 2>&1
tour=$(mktemp -d)
(cd "$tour" && "$bin/rova" --headless --root "$tour/console" \
    --script "$here/assets/tour.script" --wav "$out/tour.wav" >/dev/null 2>&1)
for f in menu browser game game-moved; do cp "$tour/$f.png" "$out/tour-$f.png"; done
rm -rf "$tour"
ls "$out" | wc -l
