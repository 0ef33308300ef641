"""The pandas peer: runs one workload on one data file and prints one JSON line
{"peer", "workload", "seconds": [one per repetition], "rows"}.

    /usr/bin/python3 pandas_peer.py WORKLOAD FILE [REPETITIONS]

Runs with Debian's python3 (python3-pandas). A workload this peer does not have exits with code 3
(bench/peers/run shows it as skipped). To add one: a function in WORKLOADS that does the work and
returns the row count, or a Prepared workload when reading the data must stay off the clock.
"""
import gc
import json
import os
import shutil
import sys
import tempfile
import time

import pandas as pd

from pandas_filters import FILTER_WORKLOADS


def load(path):
    """The master_file load: the whole csv into a data frame."""
    frame = pd.read_csv(path)
    return len(frame)


class Prepared:
    """A workload whose input is made before the clock starts: prepare(path) runs once, then
    run(data) is timed for each repetition and returns the row count. `repetitions` caps the
    repetitions of a workload that takes minutes."""

    def __init__(self, prepare, run, repetitions=None):
        self.prepare = prepare
        self.run = run
        self.repetitions = repetitions


def save_to(extension, write):
    """A save of the loaded frame to a fresh file in a temporary folder (removed afterwards)."""
    def run(frame):
        folder = tempfile.mkdtemp(prefix="pandas-peer-")
        try:
            write(frame, os.path.join(folder, "result." + extension))
        finally:
            shutil.rmtree(folder)
        return len(frame)
    return run


# Query-builder workloads (bench/query_bench.cpp) over the loaded frame.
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


def read_excel(engine):
    """The master_file load of a workbook: its first sheet into a data frame."""
    def run(path):
        return len(pd.read_excel(path, engine=engine))
    return run


WORKLOADS = {
    "load": load,
    # Workbooks (bench/workbook_bench.cpp): openpyxl for xlsx, once (it takes most of a minute
    # for 200,000 rows). Debian's pandas refuses Debian's xlrd (1.2) for xls, and nothing
    # installed here reads xlsb.
    "load_xlsx": Prepared(lambda path: path, read_excel("openpyxl"), repetitions=1),
    "query_group_aggregate": Prepared(pd.read_csv, group_aggregate),
    "query_group_distinct": Prepared(pd.read_csv, group_distinct),
    "query_pivot_totals": Prepared(pd.read_csv, pivot_totals),
    "query_where_or": Prepared(pd.read_csv, where_or),
    "query_order_two_keys": Prepared(pd.read_csv, order_two_keys),
    # Saving the loaded table: to_csv as our csv writer writes it (no index, LF), to_excel
    # (openpyxl, the whole workbook in memory: minutes for a million rows, so once).
    "save_csv": Prepared(pd.read_csv, save_to("csv", lambda frame, out: frame.to_csv(out, index=False))),
    "save_xlsx": Prepared(pd.read_csv,
                          save_to("xlsx", lambda frame, out: frame.to_excel(out, index=False)),
                          repetitions=1),
    # Filters, sorts and column information on the loaded frame (pandas_filters.py).
    **{name: Prepared(*steps) for name, steps in FILTER_WORKLOADS.items()},
}


def main(argv):
    if len(argv) < 3:
        print("usage: pandas_peer.py WORKLOAD FILE [REPETITIONS]", file=sys.stderr)
        return 2
    workload, path = argv[1], argv[2]
    repetitions = int(argv[3]) if len(argv) > 3 else 3
    run = WORKLOADS.get(workload)
    if run is None:
        print(f'pandas: no workload "{workload}"', file=sys.stderr)
        return 3
    data = path
    if isinstance(run, Prepared):
        data = run.prepare(path)
        repetitions = min(repetitions, run.repetitions or repetitions)
        run = run.run
    seconds = []
    rows = 0
    for _ in range(repetitions):
        start = time.perf_counter()
        rows = run(data)
        seconds.append(time.perf_counter() - start)
        gc.collect()
    print(json.dumps({"peer": "pandas", "workload": workload, "seconds": seconds, "rows": rows}))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
