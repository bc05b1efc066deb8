#!/bin/sh
# Checks the layer rules of README.md's layout on every #include of the C++ sources (.h, .cpp,
# .h.in) under base/, app/, telnet/, platform/ and frontend/, and names each include that breaks one as
# FILE:LINE: RULE. It first runs itself on a small planted tree holding one include of each
# forbidden kind and stops when any of them goes unnamed, so a check that has gone blind fails.
# Resource scripts (.rc) are windres's, not the compiler's, and are not read.
# Usage: scripts/check-includes.sh [TREE]   (TREE: default the repository)
# Exit status: 0 when every rule holds, 1 when one is broken, 2 when the self-check fails.
exec python3 - "$(cd "$(dirname "$0")/.." && pwd)" "$@" <<'EOF'
import os
import re
import sys
import tempfile

# The C++ standard library's headers (C++23 and the C library's <c...> forms): the only <...>
# headers a folder without the system's ties may name.
STANDARD = set("""
algorithm any array atomic barrier bit bitset cassert ccomplex cctype cerrno cfenv cfloat charconv
chrono cinttypes ciso646 climits clocale cmath codecvt compare complex concepts condition_variable
coroutine csetjmp csignal cstdalign cstdarg cstdbool cstddef cstdint cstdio cstdlib cstring ctgmath
ctime cuchar cwchar cwctype deque exception execution expected filesystem flat_map flat_set format
forward_list fstream functional future generator initializer_list iomanip ios iosfwd iostream
istream iterator latch limits list locale map mdspan memory memory_resource mutex new numbers
numeric optional ostream print queue random ranges ratio regex scoped_allocator semaphore set
shared_mutex source_location span spanstream sstream stack stacktrace stdexcept stdfloat stop_token
streambuf string string_view strstream syncstream system_error thread tuple type_traits typeindex
typeinfo unordered_map unordered_set utility valarray variant vector version
""".split())

LAYERS = ("frontend", "app", "telnet", "platform", "base")
# base/ lies below every layer: every layer may include it, and it includes only itself and the
# C++ standard library.
RANK = {"base": 0, "platform": 1, "telnet": 2, "app": 3, "frontend": 4}
# The lower layers' folders a front end may include: the view it implements and the log rule,
# the hook that wakes its event loop, the encodings, and the console program's system ties.
FRONTEND_PLATFORM = {"ui", "thread", "encoding", "console"}
# The two front ends that are programs of a system's toolkit, and may include its headers.
SYSTEM_FRONTENDS = {"qt", "win32"}
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')
WIN32_CONDITION = re.compile(r'^\s*#\s*(if|ifdef|ifndef|elif|elifdef|elifndef)\b.*\b_WIN32\b')


def place(path):
    """(layer, folder) of a path inside the tree: folder is the front end's or platform's own."""
    parts = path.split("/")
    if parts[0] not in LAYERS:
        return None, None
    folder = parts[1] if parts[0] in ("frontend", "platform") and len(parts) > 2 else None
    return parts[0], folder


def include_fault(source, target):
    """The rule a quoted include of target from source breaks, or None."""
    layer, folder = place(source)
    to_layer, to_folder = place(target)
    if to_layer is None:
        # The front ends draw the logo and icon with art/'s code; nothing else lies outside.
        if layer == "frontend" and target.startswith("art/"):
            return None
        return "includes a file outside the layers (base/, app/, telnet/, platform/, frontend/)"
    if RANK[to_layer] > RANK[layer]:
        return "upward include: %s/ may not include %s/" % (layer, to_layer)
    if layer == "frontend":
        if to_layer == "frontend" and to_folder != folder:
            return "a front end includes another front end (frontend/%s)" % to_folder
        if to_layer == "telnet":
            return "a front end reaches into telnet/ (go through app/)"
        if to_layer == "platform" and to_folder not in FRONTEND_PLATFORM:
            return "a front end includes platform/%s (only %s)" % (
                to_folder, ", ".join("platform/" + f for f in sorted(FRONTEND_PLATFORM)))
    if layer == "platform" and to_layer == "platform":
        if to_folder not in (folder, "encoding") and target != "platform/component.h":
            return "platform/%s includes platform/%s (only its own folder, platform/encoding, platform/component.h)" % (
                folder, to_folder)
    return None


def system_fault(source, header):
    if header in STANDARD:
        return None
    layer, folder = place(source)
    # platform/ keeps the system's headers in its .cpp files: its own headers are what the layers
    # above include, and show them none of the system's names.
    if layer == "platform":
        if source.endswith(".cpp"):
            return None
        return "system header <%s> in a platform/ header (only platform/'s .cpp files name the system's)" % header
    if layer == "frontend" and folder in SYSTEM_FRONTENDS:
        return None
    return "system header <%s> outside platform/, frontend/qt and frontend/win32" % header


def faults(tree):
    found = []
    for layer in LAYERS:
        for top, dirs, files in os.walk(os.path.join(tree, layer)):
            dirs.sort()
            for name in sorted(files):
                if not name.endswith((".h", ".cpp", ".h.in")):
                    continue
                path = os.path.join(top, name)
                source = os.path.relpath(path, tree).replace(os.sep, "/")
                with open(path, encoding="utf-8", errors="replace") as f:
                    for number, line in enumerate(f, 1):
                        fault = None
                        m = INCLUDE.match(line)
                        if m:
                            fault = (include_fault(source, m.group(2)) if m.group(1) == '"'
                                     else system_fault(source, m.group(2)))
                        elif layer in ("base", "app", "telnet") and WIN32_CONDITION.match(line):
                            fault = "base/, app/ and telnet/ hold no #ifdef _WIN32 (it belongs in platform/)"
                        if fault:
                            found.append((source, number, fault))
    return found


# One forbidden include of each kind, beside allowed ones that must pass: (file, its text,
# the lines that must be named).
PLANTED = [
    ("telnet/up.cpp", '#include "platform/net/socket.h"\n#include "app/texts.h"\n#include "base/text.h"\n', [2]),
    ("base/a.h", '#include "base/clock.h"\n#include <chrono>\n#include "platform/encoding/cp1251.h"\n'
                 '#include "telnet/telnet.h"\n#include <windows.h>\n#ifdef _WIN32\n#endif\n', [3, 4, 5, 6]),
    ("platform/net/a.cpp", '#include "platform/net/b.h"\n#include "platform/component.h"\n'
                           '#include "platform/encoding/cp1251.h"\n#include "platform/ui/log_text.h"\n', [4]),
    ("frontend/cli/a.cpp", '#include "app/unit1.h"\n#include "platform/thread/main_thread.h"\n'
                           '#include "telnet/telnet.h"\n#include "platform/net/socket.h"\n'
                           '#include "frontend/qt/qt_form.h"\n#include <vector>\n#include <unistd.h>\n'
                           '#include "base/clock.h"\n', [3, 4, 5, 7]),
    ("frontend/qt/a.cpp", '#include <QApplication>\n#include "art/art.h"\n#include "tools/escape/escape.h"\n', [3]),
    ("app/a.h", '#include <cstdint>\n#include <windows.h>\n#  ifdef _WIN32\n#endif\n#if defined(_WIN32)\n#endif\n', [2, 3, 5]),
    ("platform/fs/a.cpp", '#include <windows.h>\n#ifdef _WIN32\n#endif\n', []),
    ("platform/net/c.h", '#include <cstdint>\n#include <sys/socket.h>\n', [2]),
    ("platform/thread/a.h.in", '#include <windows.h>\n#include <atomic>\n', [1]),
]


def self_check():
    with tempfile.TemporaryDirectory() as tree:
        for name, text, _ in PLANTED:
            path = os.path.join(tree, name)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w") as f:
                f.write(text)
        named = {(f, n) for f, n, _ in faults(tree)}
        wanted = {(name, n) for name, _, lines in PLANTED for n in lines}
        for f, n in sorted(wanted - named):
            print("check-includes self-check: %s:%d was not named" % (f, n))
        for f, n in sorted(named - wanted):
            print("check-includes self-check: %s:%d was named, though allowed" % (f, n))
        return named == wanted


if not self_check():
    sys.exit(2)
tree = sys.argv[2] if len(sys.argv) > 2 else sys.argv[1]
broken = faults(tree)
for source, number, fault in broken:
    print("%s:%d: %s" % (source, number, fault))
if broken:
    print("check-includes: %d include%s the layer rules" % (len(broken), " breaks" if len(broken) == 1 else "s break"))
else:
    print("check-includes: every include keeps the layer rules (the self-check named each planted break)")
sys.exit(1 if broken else 0)
EOF
