#!/usr/bin/env python3
"""Writes two sources from the standard dictionaries here:
- server/ags_standard_dictionaries.cpp: the DICT rows of each version with only the
  columns the server's check reads;
- server/ags_standard_abbreviations.cpp: the ABBR rows (heading, code, description) of the
  pick-list headings the server's AGS writer fills, for each version it writes."""
import csv
import io
import json
import pathlib

here = pathlib.Path(__file__).resolve().parent
server = here.parent.parent / "server"
versions = ["4.0.3", "4.0.4", "4.1", "4.1.1", "4.2"]
kept = ["DICT_TYPE", "DICT_GRP", "DICT_HDNG", "DICT_STAT", "DICT_DTYP", "DICT_UNIT", "DICT_PGRP"]
written_versions = ["4.0.4", "4.1.1"]
written_headings = ["LOCA_TYPE", "SAMP_TYPE"]


def group_rows(version, wanted):
    """The rows of one group of a version's dictionary, each as a map of heading to value."""
    path = here / ("Standard_dictionary_v" + version.replace(".", "_") + ".ags")
    # Read byte for byte: a few units hold a character outside ASCII (a Latin-1 micro sign).
    group, headings = None, []
    for row in csv.reader(io.StringIO(path.read_text(encoding="latin-1"))):
        if not row:
            continue
        if row[0] == "GROUP":
            group = row[1] if len(row) > 1 else None
        elif group != wanted:
            continue
        elif row[0] == "HEADING":
            headings = row[1:]
        elif row[0] == "DATA" and len(row) == len(headings) + 1:
            yield dict(zip(headings, row[1:]))


def quoted(values):
    return ",".join('"' + v.replace('"', '""') + '"' for v in values)


def compact(version):
    out = [quoted(["GROUP", "DICT"]), quoted(["HEADING"] + kept),
           quoted(["UNIT"] + [""] * len(kept)), quoted(["TYPE"] + ["X"] * len(kept))]
    out += [quoted(["DATA"] + [values.get(k, "") for k in kept]) for values in group_rows(version, "DICT")]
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
    text = compact(version)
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
(server / "ags_standard_dictionaries.cpp").write_text(source)

entries = []
for version in written_versions:
    for values in group_rows(version, "ABBR"):
        if values["ABBR_HDNG"] in written_headings:
            # A JSON string of ASCII is a C++ string literal too.
            fields = [version, values["ABBR_HDNG"], values["ABBR_CODE"], values["ABBR_DESC"]]
            entries.append("    {%s}," % ", ".join(json.dumps(f, ensure_ascii=True) for f in fields))

source = """// Written by assets/ags/embed_dictionaries.py from the AGS 4 standard dictionaries in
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
(server / "ags_standard_abbreviations.cpp").write_text(source)
