#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""A 4 MiB gzip file that inflates to 4.06 GiB: `gnsensors-rinex --decompress` stops at the 4 GiB cap with
exit 2 and the reason, and its peak resident size stays that of a small program (the decompressor's state is
fixed; holding the output would take gigabytes). The summary mode refuses the same file at the readers'
512 MiB text cap.

usage: rinex_cap_test.py RINEX_TOOL WORK_DIR
"""
import os
import resource
import subprocess
import sys
import zlib

RINEX, WORK = (os.path.abspath(a) for a in sys.argv[1:3])
os.makedirs(WORK, exist_ok=True)
bomb = os.path.join(WORK, 'bomb.gz')
z = zlib.compressobj(9, zlib.DEFLATED, 16 + 15)
block = bytes(1 << 20)
member = b''.join(z.compress(block) for _ in range(64)) + z.flush()
with open(bomb, 'wb') as f:
    for _ in range(65):  # 65 x 64 MiB
        f.write(member)

failures = []
r = subprocess.run([RINEX, '--decompress', bomb], stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
peak_mib = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss / 1024
print(f'input {os.path.getsize(bomb)} bytes, exit {r.returncode}, peak resident {peak_mib:.1f} MiB')
if r.returncode != 2 or 'decompressed data exceed 4294967296 bytes' not in r.stderr.decode():
    failures.append(f'--decompress: exit {r.returncode}, {r.stderr.decode()!r}')
if peak_mib > 64:
    failures.append(f'--decompress held {peak_mib:.0f} MiB')
r = subprocess.run([RINEX, bomb], stdout=subprocess.PIPE, stderr=subprocess.PIPE)
if r.returncode != 2 or 'file larger than 512 MiB' not in r.stderr.decode():
    failures.append(f'summary: exit {r.returncode}, {r.stderr.decode()!r}')
os.remove(bomb)
for f in failures:
    print('FAIL:', f)
sys.exit(1 if failures else 0)
