#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
# Puts a table into README.md between <!-- NAME:begin --> and <!-- NAME:end -->
# (added at the end when the markers are missing).
#   bench/readme-table.py NAME TABLE
import re
import sys

name, table = sys.argv[1], sys.argv[2]
path = "README.md"
text = open(path, encoding="utf-8").read()
begin, end = f"<!-- {name}:begin -->", f"<!-- {name}:end -->"
block = begin + "\n" + table + "\n" + end
if begin in text:
    text = re.sub(re.escape(begin) + ".*?" + re.escape(end), lambda _: block, text, flags=re.S)
else:
    text = text.rstrip("\n") + "\n\n" + block + "\n"
open(path, "w", encoding="utf-8").write(text)
