#!/usr/bin/env python3
"""Fails when an include in app/, host/ or platform/ points up the layers.

The layers, from the bottom up (an include may point down, or sideways within
one layer, never up):

   0  platform/, app/models/     stand-ins for platform interfaces; plain data
   1  app/core/                  build settings, the host bridge, start-up parts
   2  app/utils/                 clocks, keys, small shared helpers
   3  app/services/, media3/, l10n/, theme/, branding/
   4  app/providers/             the app's state holders over the services
   5  app/design/                design tokens and pure layout metrics
   6  app/navigation/            the navigator and its routes
   7  app/widgets/               shared widgets and the widgets of one screen
   8  app/screens/               one controller per screen with its view
   9  app/*.cpp, app/*.h         start-up and the root object
  10  host/                      the host program (it does not link libApp)

A lower layer that must reach up takes a small interface or a callback that a
higher layer installs.

An include that still points up is listed in EXCEPTIONS with a one-line
reason. The check also fails on an exception that no longer matches any
include, so the list only shrinks.

Usage: check_layers.py [--root DIR] [--list]
"""

import argparse
import os
import re
import sys

# One row per layer, bottom first; folders are relative to the repository.
LAYERS = [
    ("platform", ["platform", "app/models"]),
    ("core", ["app/core"]),
    ("utils", ["app/utils"]),
    ("services", ["app/services", "app/media3", "app/l10n", "app/theme", "app/branding"]),
    ("providers", ["app/providers"]),
    ("design", ["app/design"]),
    ("navigation", ["app/navigation"]),
    ("widgets", ["app/widgets"]),
    ("screens", ["app/screens"]),
    ("app", ["app"]),
    ("host", ["host"]),
]

SCANNED = ["app", "host", "platform"]

# Folders searched for an include, after the including file's own folder.
INCLUDE_ROOTS = ["app", ".", "platform", "host"]

# (including file, included file) -> why it still points up. None is left:
# a lower layer that must reach up takes an interface installed from above.
EXCEPTIONS = {}

INCLUDE_RE = re.compile(r'^\s*#\s*include\s*[<"]([^>"]+)[>"]')
SOURCE_EXTS = (".h", ".hpp", ".cpp", ".cc")


def layer_of(path):
    """Returns (rank, name) of the layer that holds a repository-relative path."""
    best = None
    for rank, (name, folders) in enumerate(LAYERS):
        for folder in folders:
            if path == folder or path.startswith(folder + "/"):
                if best is None or len(folder) > best[2]:
                    best = (rank, name, len(folder))
    if best is None:
        return None
    return best[0], best[1]


def resolve(root, including, target):
    """The repository-relative file an include names, or None (system or generated)."""
    candidates = [os.path.join(os.path.dirname(including), target)]
    candidates += [os.path.join(r, target) for r in INCLUDE_ROOTS]
    for cand in candidates:
        norm = os.path.normpath(cand)
        if os.path.isfile(os.path.join(root, norm)):
            return norm.replace(os.sep, "/")
    return None


def source_files(root):
    for top in SCANNED:
        for dirpath, dirnames, filenames in os.walk(os.path.join(root, top)):
            dirnames.sort()
            for name in sorted(filenames):
                if name.endswith(SOURCE_EXTS):
                    full = os.path.join(dirpath, name)
                    yield os.path.relpath(full, root).replace(os.sep, "/")


def upward_includes(root):
    """Yields (file, line number, included file, from layer, to layer)."""
    for path in source_files(root):
        own = layer_of(path)
        if own is None:
            continue
        with open(os.path.join(root, path), encoding="utf-8", errors="replace") as f:
            for number, line in enumerate(f, 1):
                m = INCLUDE_RE.match(line)
                if not m:
                    continue
                target = resolve(root, path, m.group(1))
                if target is None:
                    continue
                theirs = layer_of(target)
                if theirs is not None and theirs[0] > own[0]:
                    yield path, number, target, own[1], theirs[1]


def check(root, exceptions, out=sys.stdout):
    """Prints each fault; returns the number of faults."""
    faults = 0
    seen = set()
    for path, number, target, src, dst in upward_includes(root):
        key = (path, target)
        seen.add(key)
        if key in exceptions:
            continue
        print(f"{path}:{number}: includes {target} ({src} -> {dst} points up)", file=out)
        faults += 1
    for key in sorted(set(exceptions) - seen):
        print(f"{key[0]}: no longer includes {key[1]}; drop it from EXCEPTIONS", file=out)
        faults += 1
    return faults


def main(argv):
    parser = argparse.ArgumentParser(description="Fails on includes that point up the layers.")
    parser.add_argument("--root", default=os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    parser.add_argument("--list", action="store_true", help="print every upward include, listed or not")
    args = parser.parse_args(argv)
    if args.list:
        for path, number, target, src, dst in upward_includes(args.root):
            mark = " (listed)" if (path, target) in EXCEPTIONS else ""
            print(f"{path}:{number}: {target} {src} -> {dst}{mark}")
        return 0
    faults = check(args.root, EXCEPTIONS)
    if faults:
        print(f"{faults} layer fault(s); see the layer table at the top of tools/check_layers.py")
        return 1
    print(f"layers clean ({len(EXCEPTIONS)} listed exception(s))")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
