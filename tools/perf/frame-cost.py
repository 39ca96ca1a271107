#!/usr/bin/env python3
"""Host instructions per emulated frame, counted by callgrind inside event_run_frame.

    tools/perf/frame-cost.py [--bench PATH] [--renderer line|cell] [--frames N]
                             [--script FILE] [--keep DIR] [--jobs N] CARTRIDGE...

Each cartridge runs under `valgrind --tool=callgrind` in rova-bench for frames 1-N
(default 600) with the pad script (default ../shared/testdata/carts/start-every-120.txt).
Only instructions inside event_run_frame are counted, so loading, start-up and the
screenshots stay out of the figure. The result is one line per cartridge: the total
per frame and its split into renderer, presentation, 68000, Z80, sound and the rest
(VDP ports and DMA, the frame loop, pads).

Each function's own cost goes to the part whose source folder holds it (vdp_line.cpp and
vdp_cell.cpp are the renderer; display/ and the GS kit are presentation; cpu68k/, its
generated handlers and the 68000's memory map and I/O ports in machine/ the 68000; z80/
and the Z80's memory map the Z80; sound/ and the host's sample hand-over are sound). A function without a known source (the C library's memcpy, memset) is charged
to its callers in proportion to the calls' inclusive costs, so the parts add up to the
total.
"""
import argparse
import os
import re
import subprocess
import sys
import tempfile
from concurrent.futures import ThreadPoolExecutor

PARTS = ["renderer", "presentation", "68000", "Z80", "sound", "other"]

# (part, pattern on the source file, pattern on the demangled function name)
RULES = [
    ("renderer", r"vdp/vdp_(line|cell)\.cpp$", r"^vdp_(render_line|renderframe|line_|frame_|plotcell)"),
    ("presentation", r"(^|/)display/|platform/gs[A-Z]\w*\.(cpp|h)$", r"^(display_|gsPipe::|gsScreen::)"),
    ("68000", r"(^|/)cpu68k/|machine/(mem68k\w*|io)\.(cpp|h)$", r"^(cpu68k_|mem68k_)"),
    ("Z80", r"(^|/)z80/|machine/memz80\w*\.(cpp|h)$", r"^(cpuz80_|z80_|memz80_)"),
    ("sound", r"(^|/)sound/|platform/pcm\w*\.(cpp|h)$|host/audio\w*\.(cpp|h)$", r"^(sound_|ym2612|psg_|pcm_)"),
]
KNOWN_OTHER = r"(^|/)(base|machine|vdp|input|platform|host|storage|rom|gui|system)/"


def classify(fl, fn, names_only):
    if names_only:
        for part, file_re, name_re in RULES:
            if re.match(name_re, fn):
                return part
        if re.search(KNOWN_OTHER, fl):
            return "other"
        return None
    for part, file_re, name_re in RULES:
        if re.search(file_re, fl):
            return part
    return None


class Profile:
    """Self costs and call edges of one callgrind output file (instructions only)."""

    def __init__(self, path):
        self.self_cost = {}   # (fl, fn) -> Ir
        self.calls = {}       # callee key -> {caller key: inclusive Ir of those calls}
        self.total = 0
        names = {"fl": {}, "fn": {}}
        fl = fn = cfl = cfn = None
        pending_call = False
        with open(path, errors="replace") as f:
            for raw in f:
                line = raw.rstrip("\n")
                if not line:
                    continue
                c = line[0]
                if c.isdigit() or c in "+-*":
                    cost = line.split()
                    ir = int(cost[1]) if len(cost) > 1 else 0
                    if pending_call:
                        edges = self.calls.setdefault((cfl, cfn), {})
                        edges[(fl, fn)] = edges.get((fl, fn), 0) + ir
                        pending_call = False
                        cfl = fl
                    else:
                        key = (fl, fn)
                        self.self_cost[key] = self.self_cost.get(key, 0) + ir
                    continue
                if "=" not in line:
                    if line.startswith("totals:") or line.startswith("summary:"):
                        self.total = max(self.total, int(line.split()[1]))
                    continue
                tag, value = line.split("=", 1)
                if tag in ("fl", "fi", "fe", "fn", "cfl", "cfi", "cfn"):
                    # fi/fe name the file of inlined lines; the function keeps its fl.
                    table = names["fn" if tag in ("fn", "cfn") else "fl"]
                    m = re.match(r"\((\d+)\)(?: (.*))?$", value)
                    if m:
                        if m.group(2) is not None:
                            table[m.group(1)] = m.group(2)
                        value = table.get(m.group(1), "???")
                    if tag in ("fi", "fe"):
                        continue
                    if tag == "fl":
                        fl = value
                        cfl = value
                    elif tag == "fn":
                        fn = value
                        cfl = fl
                    elif tag in ("cfl", "cfi"):
                        cfl = value
                    elif tag == "cfn":
                        cfn = value
                elif tag == "calls":
                    pending_call = True

    def split(self):
        memo = {}
        # A function's instructions are filed under the source of each inlined piece, so
        # one function may appear with several files; any of them places it.
        files = {}
        for fl, fn in list(self.self_cost) + list(self.calls):
            files.setdefault(fn, set()).add(fl)

        def place(key):
            fl, fn = key
            for other in [fl] + sorted(files.get(fn, ()), key=lambda f: not f.endswith(".cpp")):
                part = classify(other, fn, names_only=False)
                if part:
                    return part
            return classify(fl, fn, names_only=True)

        def shares(key, depth=0):
            """Fractions of a function's own cost by part."""
            if key in memo:
                return memo[key]
            part = place(key)
            if part:
                result = {part: 1.0}
            else:
                callers = self.calls.get(key, {})
                weight = sum(callers.values())
                result = {}
                if weight == 0 or depth > 20:
                    result = {"other": 1.0}
                else:
                    memo[key] = {"other": 1.0}  # breaks cycles
                    for caller, ir in callers.items():
                        for p, s in shares(caller, depth + 1).items():
                            result[p] = result.get(p, 0.0) + s * ir / weight
            memo[key] = result
            return result

        out = dict.fromkeys(PARTS, 0.0)
        for key, ir in self.self_cost.items():
            for p, s in shares(key).items():
                out[p] += ir * s
        return out


def run_one(args, cart, outdir):
    base = os.path.splitext(os.path.basename(cart))[0]
    out = os.path.join(outdir, f"callgrind.{base}.{args.renderer}.out")
    cmd = ["valgrind", "--tool=callgrind", "--collect-atstart=no",
           "--toggle-collect=event_run_frame*", f"--callgrind-out-file={out}",
           args.bench, cart, "--frames", str(args.frames), "--renderer", args.renderer]
    if args.script:
        cmd += ["--script", args.script]
    if args.root:
        cmd += ["--root", args.root]
    if args.reuse and os.path.isfile(out):
        parts = Profile(out).split()
        return base, sum(parts.values()), parts
    proc = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    if proc.returncode != 0:
        sys.stderr.write(proc.stderr[-2000:])
        raise SystemExit(f"frame-cost: {cart} failed under callgrind ({proc.returncode})")
    prof = Profile(out)
    parts = prof.split()
    total = sum(parts.values())
    return base, total, parts


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    root = os.path.dirname(os.path.dirname(here))
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("carts", nargs="+", metavar="CARTRIDGE")
    ap.add_argument("--bench", default=os.path.join(root, "build", "bin", "rova-bench"))
    ap.add_argument("--renderer", choices=["line", "cell"], default="line")
    ap.add_argument("--frames", type=int, default=600)
    ap.add_argument("--script", default=os.path.join(root, "..", "shared", "testdata", "carts",
                                                     "start-every-120.txt"))
    ap.add_argument("--root", help="console folder for rova-bench (default: a scratch folder)")
    ap.add_argument("--keep", metavar="DIR", help="keep the callgrind files in DIR")
    ap.add_argument("--reuse", action="store_true",
                    help="with --keep, read a callgrind file kept there instead of running again")
    ap.add_argument("--jobs", type=int, default=1, help="cartridges measured at once")
    args = ap.parse_args()
    if args.script and not os.path.isfile(args.script):
        args.script = None
        sys.stderr.write("frame-cost: no pad script found; running without one\n")

    with tempfile.TemporaryDirectory(prefix="frame-cost.") as tmp:
        outdir = args.keep or tmp
        os.makedirs(outdir, exist_ok=True)
        if not args.root:
            args.root = os.path.join(tmp, "console")
        with ThreadPoolExecutor(max_workers=max(1, args.jobs)) as pool:
            results = list(pool.map(lambda c: run_one(args, c, outdir), args.carts))

    m = lambda v: f"{v / args.frames / 1e6:.3f}M"
    head = ["cartridge", "renderer", "total"] + PARTS
    print("| " + " | ".join(head) + " |")
    print("|" + "---|" * len(head))
    for base, total, parts in results:
        row = [base, args.renderer, m(total)] + [m(parts[p]) for p in PARTS]
        print("| " + " | ".join(row) + " |")


if __name__ == "__main__":
    main()
