#!/usr/bin/env python3
"""Draws the include graph between the project's folders and checks that every include points down the
layers. Prints the folder-to-folder edges with their counts; exits 1 with the offending lines otherwise.

Usage: scripts/include-graph.py [--edges]   (run from anywhere inside the repository)"""
import os
import re
import subprocess
import sys
from collections import Counter

# Folder prefix -> layer; an include may point to its own layer or lower ones (longest prefix wins).
LAYERS = [
    ("common/", 0),
    ("buslib/", 0),
    ("app/util/", 1),
    ("app/settings/", 1),
    ("catalogue/", 2),
    ("grid/rules/", 3),
    ("ops/rules/", 3),
    ("bus/", 3),
    ("ops/", 4),
    ("ops/device/", 4),  # the device session, shared by backup, watch, the tool and the window
    ("vbus/", 4),
    ("cli/", 5),
    ("grid/widgets/", 5),
    ("app/widgets/", 5),
    ("monitors/", 6),
    # the thermal picture core is widget-free and shared with the command-line tool
    ("monitors/thermal/", 3),
    ("monitors/thermal/ThermalViewer", 6),
    ("monitors/thermal/ThermalImageView", 6),
    ("app/gui/", 7),
    ("tests/", 9),
    ("bench/", 9),
    ("fuzz/", 9),
]
WIDGET_FOLDERS = ("grid/widgets/", "app/widgets/", "monitors/", "app/gui/")
PUBLIC_BUSLIB = "buslib/include/varnel/varnel.h"
# The line under every bus user: its interface, its opener by port-name scheme, and who holds a port.
LINE_SEAM = ("buslib/serial/Line.h", "buslib/serial/LineOpener.h", "buslib/serial/PortLocks.h")


def layer_of(path):
    best = None
    for prefix, rank in LAYERS:
        if path.startswith(prefix) and (best is None or len(prefix) > len(best[0])):
            best = (prefix, rank)
    return best


def folder_of(path):
    parts = path.split("/")
    if parts[0] in ("app", "bus", "grid", "ops", "tests") and len(parts) > 2:
        return "/".join(parts[:2])
    return parts[0]


def problems_of(src, target):
    s, t = layer_of(src), layer_of(target)
    out = []
    if s is None or t is None:
        return out
    if t[1] > s[1]:
        out.append("points up the layers")
    if src.startswith("buslib/") and not target.startswith("buslib/"):
        out.append("the bus libraries include nothing from outside buslib/")
    if target.startswith("buslib/") and not src.startswith("buslib/") and target != PUBLIC_BUSLIB:
        codec_user = src.startswith(("vbus/", "tests/", "bench/", "fuzz/")) and target.startswith("buslib/protocol/")
        # Discovery times its own exchanges on the wire: it speaks the codec on the serial port itself.
        line_user = src.startswith("ops/discovery/") and target.startswith(("buslib/protocol/", "buslib/serial/"))
        # The listener opens its line through the line opener, and the port diagnosis asks it who holds one.
        line_user = line_user or (src.startswith(("bus/trace/ListenPort", "bus/ports/PortOpenDiagnosis", "bus/ports/NetworkPortRate",
                                               "bus/ports/NetworkPortEntry", "bus/ports/PortNames")) and
                                  target in LINE_SEAM)
        if not codec_user and not line_user and not src.startswith(("tests/buslib/", "bench/buslib/", "fuzz/buslib/")):
            out.append("buslib internals are reachable only through varnel.h")
    if src.startswith(("cli/", "vbus/")) and target.startswith(WIDGET_FOLDERS) and t[1] > 4:
        out.append("the tools include no window code")
    if target.startswith("app/gui/") and not src.startswith(("app/gui/", "tests/", "bench/")):
        out.append("only the window includes app/gui")
    return out


def main():
    top = subprocess.check_output(["git", "rev-parse", "--show-toplevel"], text=True).strip()
    os.chdir(top)
    files = subprocess.check_output(["git", "ls-files", "--cached", "--others", "--exclude-standard"],
                                    text=True).split()
    present = set(files)
    include = re.compile(r'^\s*#\s*include\s+"([^"]+)"')
    edges = Counter()
    bad = []
    for src in files:
        if not src.endswith((".h", ".cpp", ".inl")) or not os.path.exists(src):
            continue
        with open(src, encoding="utf-8", errors="replace") as fh:
            for n, line in enumerate(fh, 1):
                m = include.match(line)
                if not m or m.group(1).endswith(".moc"):
                    continue
                name = m.group(1)
                if "/" in name:
                    target = name
                else:
                    target = os.path.join(os.path.dirname(src), name)
                if target not in present:
                    if name == "app/util/BuildVersion.h":
                        target = name  # generated at build time
                    else:
                        bad.append(f"{src}:{n}: {name}: not a path from the repository root or a folder-mate")
                        continue
                edges[(folder_of(src), folder_of(target))] += 1
                for p in problems_of(src, target):
                    bad.append(f"{src}:{n}: {target}: {p}")
    if "--edges" in sys.argv:
        for (a, b), c in sorted(edges.items()):
            if a != b:
                print(f"{a:20} -> {b:20} {c}")
    for b in bad:
        print(b)
    print(f"{len(bad)} problems in {sum(edges.values())} includes")
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
