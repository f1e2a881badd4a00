"""Runs every test_* function of tests/e2e/scenarios/*.py, each in a new session.

    python3 tests/e2e/run.py BUILD_DIR [NAME_FILTER]
"""
import importlib.util
import os
import sys
import traceback

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, here)
from harness import Session  # noqa: E402


def main():
    build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build")
    pattern = sys.argv[2] if len(sys.argv) > 2 else ""
    shots = os.path.join(build, "e2e-shots")
    os.makedirs(shots, exist_ok=True)
    failed, passed = [], 0
    scenario_dir = os.path.join(here, "scenarios")
    for file in sorted(os.listdir(scenario_dir)):
        if not file.endswith(".py"):
            continue
        spec = importlib.util.spec_from_file_location(file[:-3], os.path.join(scenario_dir, file))
        module = importlib.util.module_from_spec(spec)
        spec.loader.exec_module(module)
        for name in sorted(n for n in dir(module) if n.startswith("test_")):
            full = f"{file[:-3]}.{name}"
            if pattern and pattern not in full:
                continue
            session = Session(build, f"{file[:-3]}-{name[5:]}", shots)
            try:
                getattr(module, name)(session)
                passed += 1
                print(f"PASS {full}", flush=True)
            except Exception:
                failed.append(full)
                print(f"FAIL {full}", flush=True)
                traceback.print_exc()
                for i in range(1, session.starts + 1):
                    log = os.path.join(session.tmp, f"program-{i}.log")
                    if os.path.exists(log):
                        print(f"--- program log {i}:\n" + open(log, errors="replace").read()[-3000:])
            finally:
                session.close()
    print(f"e2e: {passed} passed, {len(failed)} failed; screenshots in {shots}")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
