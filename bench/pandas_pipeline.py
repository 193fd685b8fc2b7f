"""The seven preset rules in pandas, for bench/compare.

    python3 pandas_pipeline.py INPUT OUTPUT [ENCODING]

Every cell read as text, nothing taken for a missing value; written with every
field quoted and CR LF line ends. No reporting of any kind.
"""
import csv
import sys

import pandas as pd


def main(source, target, encoding="utf-8"):
    frame = pd.read_csv(source, dtype=str, keep_default_na=False, encoding=encoding)
    frame = frame.rename(columns={"得意先": "顧客"})
    frame = frame.drop(columns=["備考"])
    first = ["金額", "日付"]
    frame = frame[first + [c for c in frame.columns if c not in first]]
    frame["顧客"] = frame["顧客"].str.replace("山田", "ヤマダ", regex=False)
    frame["住所"] = frame["住所"].str.replace(r"(\d+)-(\d+)", r"\2-\1", regex=True)
    frame["メモ"] = frame["メモ"].str.strip()
    frame["区分"] = "通常"
    frame.to_csv(target, index=False, encoding=encoding, quoting=csv.QUOTE_ALL, lineterminator="\r\n")


if __name__ == "__main__":
    main(*sys.argv[1:])
