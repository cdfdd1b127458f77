#!/usr/bin/python3
# Writes road_a.xlsx: the points of the road centreline that the alignment tests also
# write as "Road A.csv", in the first worksheet of a workbook made by openpyxl.
import openpyxl

book = openpyxl.Workbook()
sheet = book.active
sheet.title = "Centreline"
sheet.append(["Chainage", "Easting", "Northing", "Level"])
for row in [(100, 1000, 2000, 10), (200, 1000, 2100, 11), (350, 1150, 2100, 12.5)]:
    sheet.append(row)
book.save("road_a.xlsx")
