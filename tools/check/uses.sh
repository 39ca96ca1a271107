#!/bin/bash
# Records what a user sees of rova and rova-bench in ordinary command-line uses, so that two
# builds can be compared by their behaviour at the edges (zips, outputs over files and links,
# pipes, other users' folders, refused runs, the console's saves), not only by their pictures:
#     tools/check/uses.sh BINDIR OUTDIR        (OUTDIR new or empty), then `diff -r` two OUTDIRs.
# Run it as root: the rows that act as user nobody, plant other users' files or mount a
# full file system (a small tmpfs) say "skipped: needs root" otherwise. It takes a minute
# or two, and uses zip, python3, setpriv and, for the rows of files with an ACL, setfacl
# and getfacl (Debian's acl); a row whose setup cannot run says so.
#
# Each row runs one command in a fresh folder of its own and writes OUTDIR/ROW.txt: the
# command (the folder written as $DIR), its status, its stdout and stderr, then every thing in
# the folder with what the run did to it (new, replaced, written in place, changed, removed,
# unchanged), its type, size, sha256, mode, owner and link count. Folders, process ids and
# rova-bench's timing are masked and timestamps never shown, so one build gives the same
# OUTDIR byte for byte. OUTDIR/00-machine.txt holds the kernel's protections of links, FIFOs
# and files in sticky folders, which decide several rows' outcomes.
set -u
umask 022
ulimit -c 0
export LC_ALL=C TZ=UTC

if [ $# -ne 2 ]; then
    echo "usage: $0 BINDIR OUTDIR" >&2
    exit 2
fi
bin=$(cd "$1" && pwd) || exit 2
for p in rova rova-bench; do
    [ -x "$bin/$p" ] || { echo "$0: no $bin/$p" >&2; exit 2; }
done
mkdir -p "$2" && out=$(cd "$2" && pwd) || exit 2
if [ -n "$(ls -A "$out")" ]; then
    # Rows left from another run would read as part of this one.
    echo "$0: $out is not empty" >&2
    exit 2
fi
here=$(cd "$(dirname "$0")/../.." && pwd)
carts=$(cd "$here/../shared/testdata/carts" && pwd) || exit 2
game=$carts/game_platformer.bin
battery=
if [ -f "$bin/../carts/battery.bin" ]; then
    battery=$(cd "$bin/../carts" && pwd)/battery.bin
fi
root=false
[ "$(id -u)" = 0 ] && root=true
me=$(id -un)

# Everything lives in /tmp rather than $TMPDIR, so that user nobody can reach the rows.
top=$(mktemp -d /tmp/rova-uses.XXXXXX) || exit 2
trap 'kill $(jobs -p) 2> /dev/null; wait; unmount_under "$top"; rm -rf "$top"' EXIT
trap 'exit 130' INT TERM HUP
chmod 755 "$top"
mkdir "$top/rows" "$top/refs" "$top/work" "$top/path"
ln -s "$bin/rova" "$top/path/rova"
ln -s "$bin/rova-bench" "$top/path/rova-bench"
runpath=$top/path:/usr/local/bin:/usr/bin:/bin
export PATH="$top/path:$PATH"

{
    for k in protected_symlinks protected_hardlinks protected_regular protected_fifos; do
        echo "fs.$k = $(cat /proc/sys/fs/$k)"
    done
    if $root; then
        echo "user: root"
    else
        echo "user: not root; the rows as nobody or with other users' files are skipped"
    fi
} > "$out/00-machine.txt"

# unmount_under DIR: the file systems that rows mounted under DIR, innermost first.
unmount_under() {
    findmnt -rn -o TARGET | awk -v pre="$1/" 'index($0, pre) == 1' | sort -r | while IFS= read -r m; do
        umount -l "$m"
    done
}

nobody=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
asnobody() {
    "${nobody[@]}" "$@"
}

# pyzip ARCHIVE stored|deflated FILE...: a zip made by Python's zipfile, its members dated
# 2000-01-01 so that the archive is the same on every run.
pyzip() {
    python3 -c '
import sys, zipfile
method = zipfile.ZIP_STORED if sys.argv[2] == "stored" else zipfile.ZIP_DEFLATED
with zipfile.ZipFile(sys.argv[1], "w") as z:
    for name in sys.argv[3:]:
        info = zipfile.ZipInfo(name, (2000, 1, 1, 0, 0, 0))
        info.compress_type = method
        info.external_attr = 0o644 << 16
        with open(name, "rb") as f:
            z.writestr(info, f.read())
' "$@"
}

# dzip ARCHIVE FILE...: the same with Debian's zip; -X leaves out the owner and the times that
# it would otherwise add, and the members' own times are fixed first.
dzip() {
    local a=$1
    shift
    touch -d 2000-01-01T00:00:00Z "$@" && zip -X -q "$a" "$@"
}

# quote VAR TEXT: TEXT as a sed pattern, in VAR.
quote() {
    local q=${2//\\/\\\\}
    q=${q//\//\\/} q=${q//./\\.} q=${q//\*/\\*} q=${q//\[/\\[} q=${q//\]/\\]}
    q=${q//^/\\^} q=${q//\$/\\\$}
    printf -v "$1" '%s' "$q"
}

# The folders that differ from run to run or from build to build, and what stands for them.
# The row folder goes first, as it lies inside $top.
quote topq "$top"
quote binq "$bin"
quote cartsq "$carts"
# A failed setup's message names this script as it was called.
quote selfq "$0"

# norm FILE DIR [INDENT]: FILE's text with what differs between two runs of one build masked.
norm() {
    local dirq
    quote dirq "$2"
    sed -e "s/$dirq/\$DIR/g" -e "s/$topq/\$TOP/g" -e "s/$binq/BINDIR/g" -e "s/$cartsq/CARTS/g" -e "s/$selfq:/uses.sh:/g" \
        -e 's/^\(frames [0-9]*\) seconds [^ ]* fps [^ ]*$/\1 seconds X fps X/' \
        -e 's/\(process\|pid\|PID\) [0-9][0-9]*/\1 N/g' \
        -e 's/\(pipe\|socket\|anon_inode\):\[[0-9]*\]/\1:[N]/g' \
        -e 's/^\(bash: line [0-9]*: *\)[0-9][0-9]* /\1N /' \
        -e "s/^/${3:-}/" "$1"
}

# section TITLE FILE DIR: a program's stdout or stderr, indented; binary or long output as its
# size and checksum, so that diff still shows the rest of the row.
section() {
    local size
    if [ ! -s "$2" ]; then
        echo "$1: (empty)"
        return
    fi
    size=$(wc -c < "$2")
    if [ "$size" -gt 65536 ] || grep -qaP '\x00' "$2"; then
        echo "$1: $size bytes, not text, sha256 $(sha256sum < "$2" | cut -c1-64)"
    else
        echo "$1:"
        norm "$2" "$3" "  "
        [ -z "$(tail -c 1 "$2")" ] || printf '\n  (no newline at the end)\n'
    fi
}

# snap DIR: a line for each thing in DIR, "path<TAB>inode<TAB>mtime<TAB>description". Names
# hold no tab or newline here (the console's have spaces); the link target comes last, as
# it is the one field that may be empty.
snap() {
    local p y i t s m o n l d line
    local -A sum
    while IFS= read -r -d '' line; do
        sum[${line:66}]=${line:0:64}
    done < <(cd "$1" && find . -type f -print0 | xargs -0 -r sha256sum -z)
    while IFS=$'\t' read -r p y i t s m o n l; do
        case $y in
        f)
            d="file $s bytes sha256 ${sum[$p]}"
            # A lock file holds its holder's process id, which no two runs share.
            if [ "$s" -le 20 ] && [[ $(< "$1/$p") =~ ^[0-9]+$ ]]; then
                d="file holding a process id (masked)"
                [ "$s" = "${#BASH_REMATCH}" ] || d="$d and a newline"
            fi
            ;;
        l) d="link -> $l" ;;
        d) d="folder" ;;
        p) d="fifo" ;;
        *) d="type $y" ;;
        esac
        # A link's own mode is always 777, and a folder's size depends on its history.
        [ "$y" = l ] || printf -v d '%s mode %04d' "$d" "$m"
        p=${p#./}
        printf '%s\t%s\t%s\t%s\n' "${p:-.}" "$i" "$t" "$d $o links $n"
    done < <(cd "$1" && find . -printf '%p\t%y\t%i\t%T@\t%s\t%m\t%u:%g\t%n\t%l\n')
}

# compare BEFORE AFTER: "path: what the run did to it", a folder before what is in it. Setup
# leaves every time at 2000-01-01, so a write by the run always shows, however soon it
# comes after the setup.
compare() {
    local p i t d state
    local -A ino mtime desc
    while IFS=$'\t' read -r p i t d; do
        ino[$p]=$i mtime[$p]=$t desc[$p]=$d
    done < "$1"
    {
        while IFS=$'\t' read -r p i t d; do
            if [ -z "${ino[$p]+x}" ]; then
                state="$d (new)"
            elif [ "$i" != "${ino[$p]}" ]; then
                state="$d (replaced: another file)"
            elif [ "$t" != "${mtime[$p]}" ]; then
                state="$d (same file, written)"
            elif [ "$d" != "${desc[$p]}" ]; then
                state="$d (same file, changed)"
            else
                state="unchanged"
            fi
            unset "ino[$p]"
            printf '%s\t%s\n' "$p" "$state"
        done < "$2"
        for p in "${!ino[@]}"; do
            printf '%s\tremoved\n' "$p"
        done
    } | sort -t $'\t' -k 1,1 | sed 's/\t/: /'
}

# fold PREFIX: the lines of the things under PREFIX/ as one line, their count and a checksum.
fold() {
    awk -v pre="$1/" '
        index($0, pre) == 1 { n++; if (/\(new\)$/) made++; all = all $0 "\n"; next }
        { print }
        END { if (n) { printf "%s*: %d things, %d new, sha256 of their lines ", pre, n, made
                       printf "%s", all | "sha256sum | cut -c1-64" } }'
}

# row NAME SETUP COMMAND: SETUP (shell, as the user running this) fills a fresh folder,
# COMMAND runs there headless with a clean environment, and OUTDIR/NAME.txt records it. Set
# before the call:
#   AS=nobody     run COMMAND as user nobody (the folder is then nobody's)
#   NEEDS=root    SETUP needs root (other users' files)
#   REF=PATH      also record what the shell's `: > PATH` does there, on a copy of the setup
#   AFTER=SHELL   append that command's output, run in the folder after the run
#   FOLD=FOLDER   the things under FOLDER as one line
#   MASK=FILE     FILE caught stdout or stderr: its timing line and the row's folder are
#                 masked as in the streams shown (written in place, so the file stays itself)
# Rows share nothing, so a few run at once: a row that runs to the timeout then costs the
# others little.
row() {
    while [ "$(jobs -pr | wc -l)" -ge 4 ]; do
        wait -n
    done
    record "$@" &
}

record() {
    local name=$1 setup=$2 cmd=$3 as=${AS:-$me}
    local f=$out/$1.txt dir=$top/rows/$1 work=$top/work/$1 status
    local -a who=()
    {
        echo "command: $cmd"
        echo "as: $as"
        [ -z "$setup" ] || echo "setup: $setup"
        [ -z "${MASK:-}" ] || echo "masked: rova-bench's timing in $MASK"
    } > "$f"
    if ! $root && [ -n "${AS:-}${NEEDS:-}" ]; then
        echo "skipped: needs root" >> "$f"
        return
    fi
    [ -z "${AS:-}" ] || who=("${nobody[@]}")
    mkdir "$work"
    prepare "$dir" "$setup" "$as" "$work" >> "$f" || return
    snap "$dir" > "$work/before"
    # -k: a program that holds TERM back while it starts is killed, so nothing outlives its row.
    (cd "$dir" && exec timeout -k 10 120 "${who[@]}" env -i PATH="$runpath" HOME="$dir/home" \
        LC_ALL=C TZ=UTC DIR="$dir" bash -c "$cmd"$'\nexit ${PIPESTATUS[0]}') \
        < /dev/null > "$work/stdout" 2> "$work/stderr"
    status=$?
    if [ -n "${MASK:-}" ] && [ -f "$dir/$MASK" ]; then
        mask "$dir/$MASK" "$dir" "$work"
    fi
    snap "$dir" > "$work/after"
    {
        echo "status: $status"
        section stdout "$work/stdout" "$dir"
        section stderr "$work/stderr" "$dir"
        echo "files:"
        compare "$work/before" "$work/after" |
            if [ -n "${FOLD:-}" ]; then fold "$FOLD"; else cat; fi | sed 's/^/  /'
        if [ -n "${AFTER:-}" ]; then
            echo "after: $AFTER"
            (cd "$dir" && eval "$AFTER") 2>&1 | norm /dev/stdin "$dir" "  "
        fi
        if [ -n "${REF:-}" ]; then
            reference "$top/refs/$name" "$setup" "$as" "$REF" "$work"
        fi
    } >> "$f"
    unmount_under "$dir"
}

# mask FILE DIR WORK: FILE with rova-bench's timing line and the row's folder DIR masked, as
# norm masks the streams, when it holds either; written back in place.
mask() {
    local dirq
    quote dirq "$2"
    # The line may follow binary bytes with no newline between (a file written with >>).
    grep -aq -e 'frames [0-9]* seconds' -e "$2" "$1" || return 0
    LC_ALL=C sed -e 's/\(frames [0-9]*\) seconds [0-9.]* fps [0-9.]*/\1 seconds X fps X/g' -e "s/$dirq/\$DIR/g" \
        "$1" > "$3/masked" && cat "$3/masked" > "$1"
}

# prepare DIR SETUP AS WORK: a fresh folder for a row, owned by the user who runs it, with
# the game in it, set up and every time in it set back. Says why on failure.
prepare() {
    mkdir "$1" || return
    cat "$game" > "$1/g.bin"
    [ "$3" = "$me" ] || chown nobody:nogroup "$1"
    if ! (cd "$1" && eval "$2") > "$4/setup.log" 2>&1; then
        echo "setup failed:"
        norm "$4/setup.log" "$1" "  "
        return 1
    fi
    find "$1" -exec touch -h -d @946684800 {} +
}

# reference DIR SETUP AS PATH WORK: what the shell's `: > PATH` does as the same user on the
# same setup, the kernel's answer that the programs' own can be read against.
reference() {
    local msg status
    local -a who=()
    [ "$3" = "$me" ] || who=("${nobody[@]}")
    prepare "$1" "$2" "$3" "$5" > /dev/null || { echo "reference: setup failed"; return; }
    msg=$(cd "$1" && timeout -k 5 10 "${who[@]}" env -i PATH="$runpath" bash -c ": > '$4'" 2>&1)
    status=$?
    echo "reference: \`: > $4\` as $3: status $status${msg:+: $msg}" | norm /dev/stdin "$1"
}

# both NAME SETUP ARGS [CARTRIDGE]: one use with each program, as bench-NAME and rova-NAME.
both() {
    row "bench-$1" "$2" "rova-bench ${4:-g.bin} --frames 5${3:+ $3}"
    row "rova-$1" "$2" "rova ${4:-g.bin} --headless --root c --frames 30${3:+ $3}"
}

# --- the rows ---

# Scripts with a screenshot for every frame, and a long one in a run refused at once; these
# go first as the longest rows.
shots='mkdir shots && for i in $(seq 300); do echo "shot $i shots/p$i.png"; done > s.txt'
FOLD=shots row bench-script-300-shots "$shots" 'rova-bench g.bin --frames 300 --script s.txt'
FOLD=shots row rova-script-300-shots "$shots" \
    'rova g.bin --headless --root c --frames 300 --script s.txt'
shots='for i in $(seq 5000); do echo "shot $i p$i.png"; done > s.txt'
row bench-script-5000-missing-cart "$shots" 'rova-bench nothere.bin --frames 5000 --script s.txt'
row rova-script-5000-missing-cart "$shots" \
    'rova nothere.bin --headless --root c --frames 5000 --script s.txt'

row bench-help '' 'rova-bench --help'
row rova-help '' 'rova --help'
both plain '' ''

# Cartridges in zips: made by zip and by Python, with a comment, with bytes before the
# archive (a self-extractor's stub, offsets left as they were) or after it (a transfer's
# padding), and an outer zip whose first member is a stored zip holding the game.
both zip 'dzip a.zip g.bin' '' a.zip
both zip-python 'pyzip a.zip deflated g.bin' '' a.zip
both zip-comment 'dzip a.zip g.bin && echo "an archive with a comment" | zip -X -q -z a.zip' '' \
    a.zip
both zip-prefix 'dzip a.zip g.bin && printf "MZ%098d" 0 > prefix && cat prefix a.zip > b.zip' '' \
    b.zip
both zip-padding-1a \
    'dzip a.zip g.bin && printf "\032%.0s" 1 2 3 4 5 6 7 8 9 10 > pad && cat a.zip pad > b.zip' \
    '' b.zip
both zip-padding-zeros 'dzip a.zip g.bin && head -c 4096 /dev/zero > pad && cat a.zip pad > b.zip' \
    '' b.zip
both zip-in-zip 'pyzip in.zip stored g.bin && pyzip a.zip stored in.zip g.bin' '' a.zip

# Outputs under new names.
both wav-new '' '--wav s.wav'
both shot-new '' '--shot 3:p.png'
both wav-shot-new '' '--wav s.wav --shot 3:p.png'

# Each kind of output over what may lie at its name.
for x in wav png; do
    if [ $x = wav ]; then k=wav o='--wav '; else k=shot o='--shot 3:'; fi

    # The user's own files: private, with a second name, with an ACL, of another group.
    both $k-over-private "echo old > o.$x && chmod 600 o.$x" "${o}o.$x"
    both $k-over-hardlink "echo old > o.$x && ln o.$x other" "${o}o.$x"
    AFTER="getfacl o.$x" both $k-over-acl "echo old > o.$x && setfacl -m u:daemon:rw o.$x" \
        "${o}o.$x"
    NEEDS=root both $k-over-group "echo old > o.$x && chgrp daemon o.$x" "${o}o.$x"

    # The user's own links: to a file, to a name not made yet, relative in a folder, a chain.
    both $k-link-file "echo old > real.$x && ln -s real.$x o.$x" "${o}o.$x"
    both $k-link-new "mkdir sub && ln -s sub/new.$x o.$x" "${o}o.$x"
    both $k-link-relative "mkdir sub && echo old > sub/real.$x && ln -s real.$x sub/o.$x" \
        "${o}sub/o.$x"
    both $k-link-chain "echo old > real.$x && ln -s real.$x l.$x && ln -s l.$x o.$x" "${o}o.$x"

    # No regular file: a device, a named pipe (a hang shows as status 124), a folder.
    AFTER='stat -c "%F %t:%T mode %a %U:%G" /dev/null' both $k-devnull '' "${o}/dev/null"
    both $k-fifo 'mkfifo f' "${o}f"
    both $k-folder 'mkdir sub' "${o}sub"

    # Other users' folders and files. As nobody: a new name in root's folder, nobody's own
    # file there, root's and daemon's 0666 files in root's sticky folder. As root: what
    # nobody planted in that sticky folder, a link to root's file, a file, a second name of
    # daemon's file.
    AS=nobody REF=d/new.$x both nobody-$k-rootdir-new 'mkdir d' "${o}d/new.$x"
    AS=nobody REF=d/own.$x both nobody-$k-rootdir-own \
        "mkdir d && echo old > d/own.$x && chown nobody:nogroup d/own.$x" "${o}d/own.$x"
    st="mkdir st && chmod 1777 st"
    AS=nobody REF=st/o.$x both nobody-$k-sticky-root666 \
        "$st && echo old > st/o.$x && chmod 666 st/o.$x" "${o}st/o.$x"
    AS=nobody REF=st/o.$x both nobody-$k-sticky-daemon666 \
        "$st && echo old > st/o.$x && chmod 666 st/o.$x && chown daemon:daemon st/o.$x" \
        "${o}st/o.$x"
    NEEDS=root REF=st/o.$x both root-$k-sticky-link \
        "echo victim > victim && $st && asnobody ln -s ../victim st/o.$x" "${o}st/o.$x"
    NEEDS=root REF=st/o.$x both root-$k-sticky-nobodyfile \
        "$st && asnobody sh -c 'echo old > st/o.$x'" "${o}st/o.$x"
    NEEDS=root REF=st/o.$x both root-$k-sticky-hardlink \
        "echo old > dfile && chmod 666 dfile && chown daemon:daemon dfile && $st &&
         asnobody ln dfile st/o.$x" "${o}st/o.$x"

    # A full file system (a 64 KB tmpfs, filled up): a new name, the user's own file, the
    # user's link to it and their link to a name not yet made. The files there are sparse,
    # so that cutting them gives no room back and the output's first write fails.
    full="mkdir full && mount -t tmpfs -o size=64k,mode=0755 tmpfs full"
    fill="{ head -c 1M /dev/zero > full/fill 2> /dev/null || true; }"
    NEEDS=root both $k-full-new "$full && $fill" "${o}full/o.$x"
    NEEDS=root both $k-full-own "$full && truncate -s 100k full/o.$x && $fill" "${o}full/o.$x"
    NEEDS=root both $k-full-link "$full && truncate -s 100k full/real.$x && ln -s real.$x full/o.$x && $fill" \
        "${o}full/o.$x"
    NEEDS=root both $k-full-link-new "$full && ln -s new.$x full/o.$x && $fill" "${o}full/o.$x"
done

# Outputs on the files that the program's own stdout and stderr are sent to, with > and >>,
# by /dev/stdout, /dev/fd/1, /dev/stderr or by name, and on both streams at once.
MASK=s.wav both stdout-wav '' '--wav /dev/stdout > s.wav'
MASK=p.png both stdout-shot '' '--shot 3:/dev/stdout > p.png'
MASK=s.wav both stdout-append-wav 'echo old > s.wav' '--wav /dev/stdout >> s.wav'
MASK=p.png both stdout-append-shot-fd 'echo old > p.png' '--shot 3:/dev/fd/1 >> p.png'
MASK=s.wav both stdout-name-wav '' '--wav s.wav > s.wav'
MASK=s.wav both stderr-wav '' '--wav /dev/stderr 2> s.wav'
MASK=p.png both stderr-append-shot 'echo old > p.png' '--shot 3:/dev/stderr 2>> p.png'
MASK=s.wav both both-streams-wav '' '--wav s.wav > s.wav 2>&1'
MASK=o/frame-0030.png row rova-out-frame-stdout 'mkdir o' \
    'rova g.bin --headless --root c --frames 30 --out o > o/frame-0030.png'

# Outputs down a pipe: what went through it is in got.
MASK=got both shot-stdout-pipe '' '--shot 3:/dev/stdout | cat > got'
MASK=got both wav-stdout-pipe '' '--wav /dev/stdout | cat > got'
both wav-fd3-pipe '' '--wav /dev/fd/3 3>&1 >&2 | cat > got'

# rova's --out folder, with the sound file inside it.
row rova-out-wav-inside '' \
    'rova g.bin --headless --root c --frames 60 --out shots --wav shots/sound.wav'
row rova-out-wav-inside-existing 'mkdir shots' \
    'rova g.bin --headless --root c --frames 60 --out shots --wav shots/sound.wav'
row rova-out-default-wav '' 'rova g.bin --headless --root c --frames 60 --wav rova-out/s.wav'
row rova-out-file 'echo old > shots' 'rova g.bin --headless --root c --frames 60 --out shots'

# Refused runs; the files they name must be left as they were.
both refuse-option 'echo old > s.wav' '--wav s.wav --bogus'
row bench-refuse-frames-0 'echo old > s.wav' 'rova-bench g.bin --frames 0 --wav s.wav'
row rova-refuse-frames-0 'echo old > s.wav' 'rova g.bin --headless --root c --frames 0 --wav s.wav'
both refuse-missing-cart 'echo old > s.wav' '--wav s.wav' nothere.bin
both refuse-text-cart 'echo "not a cartridge" > t.bin' '' t.bin
both refuse-text-name 'echo "not a cartridge" > notes.txt' '' notes.txt
both refuse-folder-cart 'mkdir d.bin' '' d.bin
both refuse-fifo-cart 'mkfifo f.bin' '' f.bin
both refuse-empty-zip 'pyzip e.zip stored' '' e.zip
both refuse-zip-without-cart 'echo hello > readme.txt && dzip n.zip readme.txt' '' n.zip
both refuse-script-line 'echo old > s.wav && echo "10 1 A" > s.txt' '--script s.txt --wav s.wav'
both refuse-shot-late 'echo old > s.wav' '--shot 99:p.png --wav s.wav'
both refuse-wav-is-cart '' '--wav g.bin'
both refuse-wav-is-zip 'dzip a.zip g.bin' '--wav a.zip' a.zip
both refuse-shot-is-script 'echo "quit 20" > s.txt' '--script s.txt --shot 3:s.txt'
both refuse-two-outputs-one-file '' '--wav o.out --shot 3:o.out'
both refuse-wav-missing-folder '' '--wav nodir/s.wav'
row bench-refuse-root-file 'echo old > rootfile' 'rova-bench g.bin --frames 5 --root rootfile'
row rova-refuse-root-file 'echo old > rootfile' 'rova g.bin --headless --root rootfile --frames 30'

# A console made, its battery save written, and read back by the next run; then the menus.
run='rova battery.bin --headless --root c --frames 120'
if [ -n "$battery" ]; then
    row rova-battery-first 'cat "$battery" > battery.bin' "$run"
    row rova-battery-again "cat \"\$battery\" > battery.bin && $run > /dev/null 2>&1" "$run"
else
    for n in first again; do
        printf 'command: %s\nskipped: no battery cartridge\n' "$run" > "$out/rova-battery-$n.txt"
    done
fi
row rova-menus '' 'rova --headless --root c --frames 60'
wait
