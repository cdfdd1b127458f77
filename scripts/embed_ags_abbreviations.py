#!/usr/bin/env python3
"""Writes server/ags_standard_abbreviations.cpp from the AGS 4 standard dictionaries in
assets/ags: the ABBR rows (heading, code, description) of the pick-list headings the
server's AGS writer fills, for each version it writes."""
import csv
import io
import json
import pathlib

root = pathlib.Path(__file__).resolve().parent.parent
versions = ["4.0.4", "4.1.1"]
headings = ["LOCA_TYPE", "SAMP_TYPE"]


def rows(version):
    path = root / "assets" / "ags" / ("Standard_dictionary_v" + version.replace(".", "_") + ".ags")
    group, names, out = None, [], []
    for row in csv.reader(io.StringIO(path.read_text(encoding="latin-1"))):
        if not row:
            continue
        if row[0] == "GROUP":
            group = row[1] if len(row) > 1 else None
        elif group == "ABBR" and row[0] == "HEADING":
            names = row[1:]
        elif group == "ABBR" and row[0] == "DATA" and len(row) == len(names) + 1:
            values = dict(zip(names, row[1:]))
            if values["ABBR_HDNG"] in headings:
                out.append((values["ABBR_HDNG"], values["ABBR_CODE"], values["ABBR_DESC"]))
    return out


def literal(text):
    # A JSON string of ASCII is a C++ string literal too.
    return json.dumps(text, ensure_ascii=True)


entries = []
for version in versions:
    for heading, code, description in rows(version):
        entries.append("    {%s, %s, %s, %s}," % (literal(version), literal(heading), literal(code), literal(description)))

source = """// Written by scripts/embed_ags_abbreviations.py from the AGS 4 standard dictionaries in
// assets/ags (see the README there for their source): the standard ABBR rows of the
// pick-list headings the AGS writer fills. Do not edit by hand.
#include "server/ags_standard_abbreviations.h"

namespace server {

namespace {

struct StandardAbbreviationRow {
    std::string_view version, heading, code, description;
};

const StandardAbbreviationRow standardAbbreviationRows[] = {
%s
};

} // namespace

std::optional<std::string_view> standardAbbreviation(std::string_view version, std::string_view heading,
                                                     std::string_view code)
{
    for (const StandardAbbreviationRow& row : standardAbbreviationRows)
        if (row.version == version && row.heading == heading && row.code == code)
            return row.description;
    return std::nullopt;
}

} // namespace server
""" % "\n".join(entries)
(root / "server" / "ags_standard_abbreviations.cpp").write_text(source)
