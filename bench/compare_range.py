"""The comparison of two tags about 40 MB of patch apart that the page's
figures and the core's rows both measure: built once by
scripts/fixtures/generate_compare.py into build/bench/fixtures, keyed by the
generator's text."""
import hashlib
import json
import os
import shutil
import subprocess
import sys

TOP = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
GEN = os.path.join(TOP, "scripts", "fixtures", "generate_compare.py")


def fixture():
    """The work tree and what was built (base, target, files, patch_bytes)."""
    with open(GEN) as f:
        key = hashlib.sha256(f.read().encode()).hexdigest()[:16]
    dest = os.path.join(TOP, "build", "bench", "fixtures", f"page-compare-{key}")
    if not os.path.exists(os.path.join(dest, "fixture.json")):
        tmp = dest + ".tmp"
        shutil.rmtree(tmp, ignore_errors=True)
        subprocess.run([sys.executable, GEN, "--out", tmp], check=True)
        os.replace(tmp, dest)
    with open(os.path.join(dest, "fixture.json")) as f:
        return os.path.join(dest, "work"), json.load(f)
