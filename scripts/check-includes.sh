#!/usr/bin/env bash
# Fails when a C++ file names a header of another folder by its bare name, so
# that every dependency shows its folder in the line that makes it:
#   #include "tap_tempo.h"           only beside ui/core/tap_tempo.h itself
#   #include "ui/core/tap_tempo.h"   from anywhere else (path from the top)
#   #include "synth/fluid_output.h"  a platform library's header (the platform
#                                    libraries export platform/)
# A platform header named from the top ("platform/synth/...") is refused too,
# so that each header has one spelling. Headers that are not the project's
# (system, library, generated) are not looked at.
# Usage: scripts/check-includes.sh [TREE]   (default: this repository)
set -euo pipefail
root=${1:-$(dirname "$0")/..}
cd "$root"
exec python3 - <<'PY'
import os, re, sys

def walk():
    for top in sorted(os.listdir('.')):
        if not os.path.isdir(top) or top.startswith(('.', 'build')):
            continue
        for dirpath, dirs, files in os.walk(top):
            dirs[:] = [d for d in dirs if not d.startswith(('.', 'build'))]
            for f in files:
                yield os.path.normpath(os.path.join(dirpath, f))

paths = list(walk())
headers = {}
for p in paths:
    if p.endswith('.h'):
        headers.setdefault(os.path.basename(p), []).append(p)
include = re.compile(r'^\s*#\s*include\s+"([^"]+)"')
faults = 0
for p in paths:
    if not p.endswith(('.cpp', '.h')):
        continue
    here = os.path.dirname(p)
    with open(p, encoding='utf-8', errors='replace') as fh:
        for number, line in enumerate(fh, 1):
            m = include.match(line)
            if not m:
                continue
            name = m.group(1)
            if '/' not in name:
                if os.path.isfile(os.path.join(here, name)) or name not in headers:
                    continue
                want = headers[name][0]
                parts = want.split('/')
                if parts[0] == 'platform' and len(parts) == 3:
                    want = '/'.join(parts[1:])
                print('%s:%d: "%s" is another folder\'s header: write "%s"' % (p, number, name, want))
                faults += 1
            elif name.startswith('platform/'):
                print('%s:%d: "%s": write a platform header from platform/, "%s"'
                      % (p, number, name, name[len('platform/'):]))
                faults += 1
if faults:
    print('%d include lines name another folder\'s header without its folder' % faults, file=sys.stderr)
    sys.exit(1)
print('includes: every header of another folder is named with its folder')
PY
