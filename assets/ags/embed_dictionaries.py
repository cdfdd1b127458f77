#!/usr/bin/env python3
"""Writes server/ags_standard_dictionaries.cpp from the standard dictionaries here: the
DICT rows of each version with only the columns the server's check reads."""
import csv
import io
import pathlib

here = pathlib.Path(__file__).resolve().parent
versions = ["4.0.3", "4.0.4", "4.1", "4.1.1", "4.2"]
kept = ["DICT_TYPE", "DICT_GRP", "DICT_HDNG", "DICT_STAT", "DICT_DTYP", "DICT_UNIT", "DICT_PGRP"]


def quoted(values):
    return ",".join('"' + v.replace('"', '""') + '"' for v in values)


def compact(path):
    # Read byte for byte: a few units hold a character outside ASCII (a Latin-1 micro sign).
    rows = csv.reader(io.StringIO(path.read_text(encoding="latin-1")))
    out, group, headings = [], None, []
    for row in rows:
        if not row:
            continue
        if row[0] == "GROUP":
            group = row[1] if len(row) > 1 else None
            continue
        if group != "DICT":
            continue
        if row[0] == "HEADING":
            headings = row[1:]
            out += [quoted(["GROUP", "DICT"]), quoted(["HEADING"] + kept),
                    quoted(["UNIT"] + [""] * len(kept)), quoted(["TYPE"] + ["X"] * len(kept))]
        elif row[0] == "DATA" and len(row) == len(headings) + 1:
            values = dict(zip(headings, row[1:]))
            out.append(quoted(["DATA"] + [values.get(k, "") for k in kept]))
    return "\n".join(out) + "\n"


def literal(text):
    out = '"'
    for ch in text:
        code = ord(ch)
        if ch in '"\\':
            out += "\\" + ch
        elif ch == "\n":
            out += "\\n"
        elif code < 32 or code > 126:
            out += "\\%03o" % code
        else:
            out += ch
    return out + '"'


parts = []
for version in versions:
    text = compact(here / ("Standard_dictionary_v" + version.replace(".", "_") + ".ags"))
    parts.append('    {"%s",\n%s},' % (version, "\n".join("     " + literal(line + "\n") for line in text.splitlines())))

source = """// Written by assets/ags/embed_dictionaries.py from the AGS 4 standard dictionaries in
// assets/ags (see the README there for their source): the DICT rows of each version
// with the columns the check reads. Do not edit by hand.
#include "server/ags_dictionary.h"

#include <utility>

namespace server {

namespace {

const std::pair<std::string_view, std::string_view> texts[] = {
%s
};

} // namespace

std::string_view builtInAgsDictionaryText(std::string_view version)
{
    for (const auto& [name, text] : texts)
        if (name == version)
            return text;
    return {};
}

} // namespace server
""" % "\n".join(parts)
(here.parent.parent / "server" / "ags_standard_dictionaries.cpp").write_text(source)
