"""The filter, sort and column-information workloads of bench/filters_bench in pandas: the csv is
read into a data frame once (untimed), then each repetition builds the result as a new frame.
Each workload is a pair (prepare, run) for pandas_peer.Prepared."""
import pandas as pd

CITIES = ["Berlin", "Lisbon", "Oslo"]


def on_frame(run):
    return (pd.read_csv, lambda frame: len(run(frame)))


def column_info(frame):
    column = frame["comment"]
    blank = column.isna() | (column.str.strip() == "")
    return [column.nunique(dropna=False), int(blank.sum())]


FILTER_WORKLOADS = {
    "filter_is_in": on_frame(lambda frame: frame[frame["city"].isin(CITIES)]),
    "filter_only_contains": on_frame(
        lambda frame: frame[frame["comment"].str.contains("oak", case=False, regex=False, na=False)]),
    "filter_greater_number": on_frame(lambda frame: frame[frame["price"] > 5000]),
    # The dates are texts in the frame, as in ours: parsed by the filter.
    "filter_greater_date": on_frame(
        lambda frame: frame[pd.to_datetime(frame["created"], format="%Y-%m-%d") >
                            pd.Timestamp("2010-06-30")]),
    "filter_delete_duplicates": on_frame(
        lambda frame: frame.drop_duplicates(subset="code", keep="first")),
    "filter_char_extract": on_frame(lambda frame: frame.assign(name=frame["name"].str.slice(0, 3))),
    "sort_number": on_frame(lambda frame: frame.sort_values("price", kind="stable")),
    "sort_text": on_frame(
        lambda frame: frame.sort_values("name", kind="stable", key=lambda names: names.str.lower())),
    "sort_text_distinct": on_frame(
        lambda frame: frame.sort_values("code", kind="stable", key=lambda codes: codes.str.lower())),
    # The dates are texts in the frame, as in ours: parsed by the sort.
    "sort_date": on_frame(
        lambda frame: frame.sort_values("created", kind="stable",
                                        key=lambda dates: pd.to_datetime(dates, format="%Y-%m-%d"))),
    "column_info_curr": on_frame(column_info),
}
