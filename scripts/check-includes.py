#!/usr/bin/env python3
"""Checks that the folders of src/ depend on each other one way.

Layers, lowest first; a file may include files of its own layer or of a lower
one, never of a higher one:

    platform < localization < model < store < ui/kit < features/*, update
             < ui/shell, ui/tour, ui/fabric < app

The kit is the visual vocabulary every feature's pages use, so it sits below
the features; the shell, the tour and the glyph background compose them. Of
the store the kit knows only the notices it draws (KIT_STORE_TYPES), never
the store itself.
Within a layer the folders (features/home, features/money ...) must not
include each other in a cycle.

The update's steps are ordered the same way, lowest first (UPDATE_STEPS):

    update/bundle < update/trial < update/offer < update/views

the bundle (where a release lives) below the trial of a new build and the
offer, the views on top; every file of src/update/ is in one of them.

Usage: check-includes.py [SRC_DIR]   (exit 1 and a line per fault)
       check-includes.py --self-test   (the check finds what it must)
"""
import os
import re
import sys

LAYERS = [
    ("platform",),
    ("localization",),
    ("model",),
    ("store",),
    ("ui/kit",),
    ("features", "update"),
    ("ui/shell", "ui/tour", "ui/fabric"),
    ("app",),
]
# The update's steps, lowest first; each folder's README.md says what it owns.
UPDATE_STEPS = ("update/bundle", "update/trial", "update/offer", "update/views")
# The store's headers the kit may include: the notice records and their list.
KIT_STORE_TYPES = ("store/WalletNotices.h", "store/WalletConfirmation.h", "store/WalletCornerNotice.h")
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.M)


def folder_of(path):
    """The folder a file belongs to (features/home, ui/kit, store ...)."""
    parts = path.split("/")
    if parts[0] in ("features", "ui", "update") and len(parts) > 2:
        return "/".join(parts[:2])
    return parts[0] if len(parts) > 1 else None


def rank_of(folder):
    for rank, names in enumerate(LAYERS):
        for name in names:
            if folder == name or folder.startswith(name + "/"):
                return rank
    return None


def check(src):
    faults = []
    edges = {}
    for root, _, files in os.walk(src):
        for name in files:
            if not name.endswith((".h", ".cpp")):
                continue
            path = os.path.relpath(os.path.join(root, name), src).replace(os.sep, "/")
            here = folder_of(path)
            if here is None:
                continue
            if rank_of(here) is None:
                faults.append(f"{path}: folder {here} has no layer")
                continue
            if here.split("/")[0] == "update" and here not in UPDATE_STEPS:
                faults.append(f"{path}: folder {here} is none of the update's steps")
                continue
            with open(os.path.join(root, name), encoding="utf-8") as f:
                text = f.read()
            for target in INCLUDE.findall(text):
                if not os.path.exists(os.path.join(src, target)):
                    continue  # generated headers, system-like includes
                there = folder_of(target)
                if there is None or there == here:
                    continue
                if rank_of(there) is None:
                    faults.append(f"{path}: includes {target} from a folder with no layer")
                    continue
                if rank_of(there) > rank_of(here):
                    faults.append(f"{path}: includes {target}, which is above it ({here} -> {there})")
                elif here in UPDATE_STEPS and there in UPDATE_STEPS and UPDATE_STEPS.index(there) > UPDATE_STEPS.index(here):
                    faults.append(f"{path}: includes {target}, a later step of the update ({here} -> {there})")
                elif here == "ui/kit" and there == "store" and target not in KIT_STORE_TYPES:
                    faults.append(f"{path}: includes {target}; the kit knows only the store's notices")
                edges.setdefault(here, set()).add(there)

    # Folder cycles (within one layer; across layers they are upward includes).
    state = {}
    stack = []

    def visit(node):
        state[node] = 1
        stack.append(node)
        for nxt in sorted(edges.get(node, ())):
            if state.get(nxt) == 1:
                cycle = stack[stack.index(nxt):] + [nxt]
                faults.append("folder cycle: " + " -> ".join(cycle))
            elif nxt not in state:
                visit(nxt)
        stack.pop()
        state[node] = 2

    for node in sorted(edges):
        if node not in state:
            visit(node)

    return faults


def self_test():
    """A small tree with one upward include and one cycle between features."""
    import tempfile
    files = {
        "platform/Clock.h": "",
        "model/Record.h": '#include "platform/Clock.h"\n',
        "store/Store.h": '#include "model/Record.h"\n#include "features/home/Home.h"\n',
        "features/home/Home.h": '#include "features/money/Money.h"\n#include "ui/kit/Button.h"\n',
        "features/money/Money.h": '#include "features/home/Home.h"\n#include "store/Store.h"\n',
        "ui/kit/Button.h": '#include "store/Store.h"\n#include "store/WalletNotices.h"\n',
        "app/Main.cpp": '#include "ui/kit/Button.h"\n#include "buildsettings.h"\n',
        "update/bundle/Tree.h": '#include "platform/Clock.h"\n#include "update/trial/Judge.h"\n',
        "update/trial/Judge.h": '#include "update/bundle/Tree.h"\n',
        "update/offer/Engine.h": '#include "update/trial/Judge.h"\n#include "update/bundle/Tree.h"\n',
        "update/views/Sheet.h": '#include "update/offer/Engine.h"\n#include "features/home/Home.h"\n',
        "update/Loose.h": "",
    }
    with tempfile.TemporaryDirectory() as root:
        for path, text in files.items():
            os.makedirs(os.path.dirname(os.path.join(root, path)), exist_ok=True)
            with open(os.path.join(root, path), "w", encoding="utf-8") as f:
                f.write(text)
        faults = check(root)
    upward = [f for f in faults if "above it" in f]
    cycles = [f for f in faults if f.startswith("folder cycle")]
    kit = [f for f in faults if "the kit knows only" in f]
    steps = [f for f in faults if "a later step of the update" in f]
    loose = [f for f in faults if "none of the update's steps" in f]
    ok = (len(upward) == 1 and "store/Store.h: includes features/home/Home.h" in upward[0]
          and len(kit) == 1 and "ui/kit/Button.h: includes store/Store.h" in kit[0]
          and any("features/home" in c and "features/money" in c for c in cycles)
          and len(steps) == 1 and "update/bundle/Tree.h: includes update/trial/Judge.h" in steps[0]
          and len(loose) == 1 and "update/Loose.h" in loose[0])
    print("\n".join(faults))
    print("self-test " + ("passed" if ok else "FAILED"))
    return 0 if ok else 1


def main():
    if sys.argv[1:] == ["--self-test"]:
        return self_test()
    src = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "src"))
    faults = check(src)
    for fault in faults:
        print(fault)
    if faults:
        print(f"{len(faults)} fault(s)")
        return 1
    print("includes point one way")
    return 0


if __name__ == "__main__":
    sys.exit(main())
