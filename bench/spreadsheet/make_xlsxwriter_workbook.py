#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Writes a workbook as python3-xlsxwriter (Debian's) writes it: 200,000 rows
x 8 columns, the first and only sheet, shared strings, 200,000 distinct
names among them. Another writer's layout than bench_make_workbooks': the
import must be as fast on it.

Usage: make_xlsxwriter_workbook.py OUT.xlsx [ROWS]"""
import random
import sys

import xlsxwriter

out = sys.argv[1]
rows = int(sys.argv[2]) if len(sys.argv) > 2 else 200000
rnd = random.Random(20240601)
cities = ["Lisboa", "Porto", "Braga", "Coimbra", "Faro", "Évora", "Viseu", "Aveiro"]
states = ["ativo", "inativo", "suspenso"]
book = xlsxwriter.Workbook(out, {"constant_memory": False})
sheet = book.add_worksheet("Dados")
for r in range(rows):
    sheet.write_number(r, 0, r + 1)
    sheet.write_string(r, 1, "Cliente %06d %s" % (r + 1, rnd.choice("ABCDEFGHIJ") * 3))
    sheet.write_string(r, 2, rnd.choice(cities))
    sheet.write_string(r, 3, "Rua %d" % rnd.randint(1, 400))
    sheet.write_number(r, 4, rnd.randint(1, 999))
    sheet.write_number(r, 5, round(rnd.uniform(0, 100000), 2))
    sheet.write_number(r, 6, round(rnd.uniform(0, 2e7), 2))
    sheet.write_string(r, 7, rnd.choice(states))
book.close()
