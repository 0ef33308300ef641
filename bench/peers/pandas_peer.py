"""The pandas peer: runs one workload on one data file and prints one JSON line
{"peer", "workload", "seconds": [one per repetition], "rows"}.

    /usr/bin/python3 pandas_peer.py WORKLOAD FILE [REPETITIONS]

Runs with Debian's python3 (python3-pandas). A workload this peer does not have exits with code 3
(bench/peers/run shows it as skipped). To add one: a function in WORKLOADS that does the work and
returns the row count, or a pair (setup, run): setup(path) runs once before the timing and gives
what run(state) is timed on.
"""
import gc
import json
import sys
import time

import pandas as pd


def load(path):
    """The master_file load: the whole csv into a data frame."""
    frame = pd.read_csv(path)
    return len(frame)


# Query-builder workloads over a frame loaded once (bench/query_bench.cpp).
def group_aggregate(frame):
    return len(frame.groupby("city", sort=False)["price"].agg(["sum", "size", "mean"]))


def group_distinct(frame):
    return len(frame.groupby(["city", "name"], sort=False)["code"].nunique())


def pivot_totals(frame):
    table = frame.pivot_table(index="name", columns="city", values="price", aggfunc="sum",
                              fill_value=0, margins=True, margins_name="Total")
    return len(table)


def where_or(frame):
    return len(frame[(frame["city"] == "Berlin") | (frame["price"] > 9000)])


def order_two_keys(frame):
    return len(frame.sort_values(["city", "price"], ascending=[True, False], kind="stable"))


def query(run):
    return (pd.read_csv, run)


WORKLOADS = {
    "load": load,
    "query_group_aggregate": query(group_aggregate),
    "query_group_distinct": query(group_distinct),
    "query_pivot_totals": query(pivot_totals),
    "query_where_or": query(where_or),
    "query_order_two_keys": query(order_two_keys),
}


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
    setup, run = entry if isinstance(entry, tuple) else (None, entry)
    state = setup(path) if setup else path
    seconds = []
    rows = 0
    for _ in range(repetitions):
        start = time.perf_counter()
        rows = run(state)
        seconds.append(time.perf_counter() - start)
        gc.collect()
    print(json.dumps({"peer": "pandas", "workload": workload, "seconds": seconds, "rows": rows}))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
