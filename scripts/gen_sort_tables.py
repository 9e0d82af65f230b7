#!/usr/bin/env python3
"""Builds the engine's text sort-key tables from the published key tables.

The key tables (index_codes_*.txt, index_mappings_ext_gen_97.txt) list, one
line per UTF-16 unit, how a character contributes to a text index key in
each of the three "General" sort orders. This script folds them into runs of
neighbouring characters whose codes differ only by a constant step in the
last byte, and writes those runs as C++ initialisers under
src/jet/index/sort_tables/. The runs are expanded again and compared with the
source lines before anything is written, so a table that does not round-trip
is never produced. One code differs from the tables: that of U+0000, which
they list as ignored (see code_of_nul).

Usage: python3 scripts/gen_sort_tables.py [format-data folder]
The folder defaults to ../shared/format-data beside the repository.
"""

import os
import sys

REPO = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
DEFAULT_SOURCE = os.path.join(os.path.dirname(REPO), "shared", "format-data")
OUT_DIR = os.path.join(REPO, "src", "jet", "index", "sort_tables")

FIRST_SURROGATE = 0xD800
LAST_SURROGATE = 0xDFFF

# Line prefixes of the key tables; the generated tables use the same letters.
KINDS = "XSIUPZG"

# The crazy-flag field of a "Z" line: "1" selects the first flag value,
# anything else the second.
CRAZY_FIRST = 2
CRAZY_SECOND = 3


def hex_bytes(text):
    # The tables drop a leading zero digit, so an odd length gets it back.
    if not text:
        return b""
    if len(text) % 2:
        text = "0" + text
    return bytes.fromhex(text)


def parse_line(line):
    """(kind, inline bytes, aux bytes, crazy flag) of one table line."""
    kind = line[0]
    if kind not in KINDS:
        raise ValueError("unknown code kind in line %r" % line)
    fields = line[1:].split(",") if len(line) > 1 else []
    inline, aux, crazy = b"", b"", 0
    if kind in ("S", "G"):
        inline = hex_bytes(fields[0])
    elif kind == "I":
        inline, aux = hex_bytes(fields[0]), hex_bytes(fields[1])
    elif kind in ("U", "P"):
        aux = hex_bytes(fields[0])
    elif kind == "Z":
        inline, aux = hex_bytes(fields[0]), hex_bytes(fields[1])
        crazy = CRAZY_FIRST if fields[2] == "1" else CRAZY_SECOND
    if len(inline) > 8 or len(aux) > 4:
        raise ValueError("codes longer than the engine's tables allow in line %r" % line)
    if kind in ("S", "G", "I", "Z") and not inline:
        raise ValueError("missing inline code in line %r" % line)
    return (kind, inline, aux, crazy)


def read_lines(path):
    with open(path, encoding="ascii") as f:
        lines = f.read().split("\n")
    if lines and lines[-1] == "":
        lines.pop()
    return lines


def load_codes(source, basic_name, ext_name):
    """{UTF-16 unit: parsed code} for every unit the tables list."""
    codes = {}
    basic = read_lines(os.path.join(source, basic_name))
    if len(basic) != 0x100:
        raise ValueError("%s should list 256 characters" % basic_name)
    for c, line in enumerate(basic):
        codes[c] = parse_line(line)
    if codes[0][0] == "X":
        codes[0] = code_of_nul(codes)
    if ext_name:
        ext = read_lines(os.path.join(source, ext_name))
        units = [c for c in range(0x100, 0x10000) if not FIRST_SURROGATE <= c <= LAST_SURROGATE]
        if len(ext) != len(units):
            raise ValueError("%s should list %d characters" % (ext_name, len(units)))
        for c, line in zip(units, ext):
            codes[c] = parse_line(line)
    return codes


def code_of_nul(codes):
    """The code of U+0000, which the key tables list as ignored.

    Access 97 codes it as it codes U+0001..U+0008, so that "Lock" and "Lock"
    followed by U+0000 get different keys. The later orders keep the same
    rule, though no key written by Access shows it there: U+0000 takes the
    place before U+0001 in the run of codes that U+0001 and U+0002 start,
    the same code in General 97, the unprintable weight below U+0001's in
    the others.
    """
    kind, inline, aux, crazy = codes[1]
    _, next_inline, next_aux, _ = codes[2]

    def before(first, second):
        if not first:
            return first
        return first[:-1] + bytes([2 * first[-1] - second[-1]])

    return (kind, before(inline, next_inline), before(aux, next_aux), crazy)


def continues(run, c, code):
    """Whether `code` of unit `c` extends `run` by one character."""
    first, count, kind, inline, step, aux, crazy = run
    if c != first + count or code[0] != kind or code[2] != aux or code[3] != crazy:
        return None
    if not inline:
        return 0 if not code[1] else None
    new_inline = code[1]
    if len(new_inline) != len(inline) or new_inline[:-1] != inline[:-1]:
        return None
    delta = new_inline[-1] - inline[-1]
    if count == 1:
        return delta if 0 <= delta and inline[-1] + delta * count <= 0xFF else None
    expected = inline[-1] + step * count
    return step if expected <= 0xFF and new_inline[-1] == expected else None


def make_runs(codes):
    runs = []
    for c in sorted(codes):
        code = codes[c]
        if runs:
            step = continues(runs[-1], c, code)
            if step is not None:
                first, count, kind, inline, _, aux, crazy = runs[-1]
                runs[-1] = (first, count + 1, kind, inline, step, aux, crazy)
                continue
        runs.append((c, 1, code[0], code[1], 0, code[2], code[3]))
    return runs


def expand(runs):
    out = {}
    for first, count, kind, inline, step, aux, crazy in runs:
        for i in range(count):
            code_inline = inline[:-1] + bytes([inline[-1] + step * i]) if inline else b""
            out[first + i] = (kind, code_inline, aux, crazy)
    return out


def format_run(run):
    """One initialiser; fields that are zero at the end are left out."""
    first, count, kind, inline, step, aux, crazy = run
    fields = ["0x%04X" % first, str(count), kind, str(len(inline)), str(step),
              "0x%X" % int.from_bytes(inline, "big") if inline else "0",
              str(len(aux)), "0x%X" % int.from_bytes(aux, "big") if aux else "0", str(crazy)]
    while fields[-1] in ("0", "0x0"):
        fields.pop()
    return "{%s}," % ",".join(fields)


HEADER = """\
// Generated by scripts/gen_sort_tables.py from {sources}
// (the published text key tables kept in ../shared/format-data). Do not edit:
// rerun `python3 scripts/gen_sort_tables.py` instead.
//
// {what}
// Each run covers `count` neighbouring UTF-16 units starting at `first`
// that share one code kind and one aux code; the inline code of unit
// first + i is the run's inline code with step * i added to its last byte.
// Fields: first, count, kind, inline length, step, inline code, aux length,
// aux code, crazy flag; fields left out at the end are zero. Kinds are the
// letters of the source tables: X ignored, S simple, I international,
// U unprintable, P unprintable modifier, Z international with a crazy flag,
// G significant.
"""


def write_table(path, name, what, sources, runs, mappings=None):
    lines = [HEADER.format(what=what, sources=", ".join(sources)).rstrip("\n"), ""]
    lines.append("inline constexpr CodeRun %s[] = {" % name)
    per_line = 4
    for i in range(0, len(runs), per_line):
        lines.append(" ".join(format_run(r) for r in runs[i:i + per_line]))
    lines.append("};")
    if mappings is not None:
        lines.append("")
        lines.append("// Characters beyond Latin-1 that take the code of a Latin-1 character")
        lines.append("// (the Windows-1252 extras), as (character, stands for) pairs.")
        lines.append("inline constexpr CharMapping %sMappings[] = {" % name.replace("Runs", ""))
        for frm, to in mappings:
            lines.append("    {0x%04X, 0x%02X}," % (frm, to))
        lines.append("};")
    with open(path, "w", encoding="ascii") as f:
        f.write("\n".join(lines) + "\n")


def load_mappings(source, name):
    pairs = []
    for line in read_lines(os.path.join(source, name)):
        line = line.strip()
        if line:
            frm, to = (int(x) for x in line.split(","))
            pairs.append((frm, to))
    return sorted(pairs)


def build(source, basic, ext, out_name, array, what, mapping_file=None):
    codes = load_codes(source, basic, ext)
    runs = make_runs(codes)
    if expand(runs) != codes:
        raise SystemExit("runs of %s do not reproduce the source table" % out_name)
    sources = [basic] + ([ext] if ext else []) + ([mapping_file] if mapping_file else [])
    mappings = load_mappings(source, mapping_file) if mapping_file else None
    write_table(os.path.join(OUT_DIR, out_name), array, what, sources, runs, mappings)
    print("%s: %d characters in %d runs" % (out_name, len(codes), len(runs)))


def main():
    source = sys.argv[1] if len(sys.argv) > 1 else DEFAULT_SOURCE
    os.makedirs(OUT_DIR, exist_ok=True)
    build(source, "index_codes_gen_97.txt", None, "general97.inc", "kGeneral97Runs",
          "General sort order of Access 97 (Jet 3): codes of U+0000..U+00FF.",
          "index_mappings_ext_gen_97.txt")
    build(source, "index_codes_genleg.txt", "index_codes_ext_genleg.txt", "general_legacy.inc",
          "kGeneralLegacyRuns",
          "General legacy sort order (Jet 4, Access 2007): codes of every unit but the surrogates.")
    build(source, "index_codes_gen.txt", "index_codes_ext_gen.txt", "general.inc", "kGeneralRuns",
          "General sort order of Access 2010 and later: codes of every unit but the surrogates.")


if __name__ == "__main__":
    main()
