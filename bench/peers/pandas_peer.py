"""The pandas peer: runs one workload on one data file and prints one JSON line
{"peer", "workload", "seconds": [one per repetition], "rows"}.

    /usr/bin/python3 pandas_peer.py WORKLOAD FILE [REPETITIONS]

Runs with Debian's python3 (python3-pandas). A workload this peer does not have exits with code 3
(bench/peers/run shows it as skipped). To add one: a function in WORKLOADS that does the work and
returns the row count, or a pair (prepare, run): prepare(path) runs once before the timing (to load
the frame a filter works on) and run(prepared) is timed.
"""
import gc
import json
import sys
import time

import pandas as pd

from pandas_filters import FILTER_WORKLOADS


def load(path):
    """The master_file load: the whole csv into a data frame."""
    frame = pd.read_csv(path)
    return len(frame)


WORKLOADS = {"load": load, **FILTER_WORKLOADS}


def main(argv):
    if len(argv) < 3:
        print("usage: pandas_peer.py WORKLOAD FILE [REPETITIONS]", file=sys.stderr)
        return 2
    workload, path = argv[1], argv[2]
    repetitions = int(argv[3]) if len(argv) > 3 else 3
    entry = WORKLOADS.get(workload)
    if entry is None:
        print(f'pandas: no workload "{workload}"', file=sys.stderr)
        return 3
    if isinstance(entry, tuple):
        prepare, timed = entry
        prepared = prepare(path)
        run = lambda _path: timed(prepared)
    else:
        run = entry
    seconds = []
    rows = 0
    for _ in range(repetitions):
        start = time.perf_counter()
        rows = run(path)
        seconds.append(time.perf_counter() - start)
        gc.collect()
    print(json.dumps({"peer": "pandas", "workload": workload, "seconds": seconds, "rows": rows}))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
