#!/usr/bin/env python3
"""Checks that the readers people use take the CLI's output as intended.

Records a simulated meter with `monitor --json --log FILE.csv` (comma as the decimal separator, so
the CSV's "." decimals are shown to come from the writer, not the locale), then:
  - every line of standard output is one JSON object (Python's json);
  - Python's csv reads one header row and nine fields a row; the time stamps parse as ISO 8601
    with an offset, the three values as numbers;
  - pandas (when installed) gives float columns for the values and UTC date-times for the stamps;
  - LibreOffice Calc (when installed) reads the numbers as numbers. Calc 7.4 takes an ISO 8601
    stamp with an offset as text, not as a date: that is checked too, so a change shows.
Usage: check-readers.py PATH-TO-qm7310p-cli
"""
import csv
import datetime
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile

TITLES = ["No.", "Time", "Function", "Value", "Unit", "SubValueA", "SubUnitA", "SubValueB", "SubUnitB"]
COUNT = 40


def main():
    cli = sys.argv[1]
    work = tempfile.mkdtemp(prefix="qm-readers-")
    try:
        log = os.path.join(work, "log.csv")
        out = subprocess.run([cli, "monitor", "--demo", "--period", "20", "--count", str(COUNT), "--json",
                              "--decimal-separator", ",", "--log", log],
                             check=True, capture_output=True, text=True, timeout=120).stdout
        objects = [json.loads(line) for line in out.splitlines()]
        readings = [o for o in objects if o["type"] == "reading"]
        assert len(readings) == COUNT, len(readings)
        for r in readings:
            assert isinstance(r["numeric"], float) and "," in r["value"], r
            assert r["verdict"] in ("Pass", "Fail", "PASS"), r
            datetime.datetime.fromisoformat(r["time"])
        assert objects[0] == {**objects[0], "type": "event", "event": "connected"}, objects[0]

        with open(log, newline="", encoding="utf-8") as f:
            rows = list(csv.reader(f))
        assert rows[0] == TITLES, rows[0]
        assert len(rows) >= COUNT + 1, len(rows)
        for row in rows[1:]:
            assert len(row) == 9, row
            stamp = datetime.datetime.fromisoformat(row[1])
            assert stamp.utcoffset() is not None, row
            for column in (3, 5, 7):
                float(row[column])
        print(f"python csv: {len(rows) - 1} rows")

        try:
            import pandas
        except ImportError:
            print("pandas: not installed, skipped")
        else:
            frame = pandas.read_csv(log)
            assert list(frame.columns) == TITLES, frame.columns
            for column in ("Value", "SubValueA", "SubValueB"):
                assert frame[column].dtype == "float64", (column, frame[column].dtype)
            times = pandas.to_datetime(frame["Time"], utc=True)
            assert str(times.dtype).startswith("datetime64"), times.dtype
            print(f"pandas {pandas.__version__}: {len(frame)} rows, values float64, stamps {times.dtype}")

        soffice = shutil.which("soffice")
        if not soffice:
            print("LibreOffice: not installed, skipped")
        else:
            # Comma, double quote, UTF-8 (76), from row 1, English (US) numbers, detect special numbers.
            subprocess.run([soffice, "--headless", "--infilter=CSV:44,34,76,1,,1033,false,true", "--convert-to", "fods",
                            "--outdir", work, log], check=True, capture_output=True, timeout=300,
                           env={**os.environ, "HOME": work})
            with open(os.path.join(work, "log.fods"), encoding="utf-8") as f:
                sheet = f.read()
            table_rows = re.findall(r"<table:table-row[^>]*>(.*?)</table:table-row>", sheet, re.S)
            assert len(table_rows) >= COUNT + 1, len(table_rows)
            for r in table_rows[1:COUNT + 1]:
                types = re.findall(r'<table:table-cell[^>]*office:value-type="(\w+)"', r)
                assert types[0] == "float" and types[3] == "float" and types[5] == "float" and types[7] == "float", types
                assert types[1] == "string", types  # Calc 7.4: a stamp with an offset stays text
            print(f"LibreOffice Calc: {len(table_rows) - 1} rows, numbers as numbers, stamps as text")
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
