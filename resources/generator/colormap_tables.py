#!/usr/bin/python3
"""Writes display/ColormapPublishedTables.cpp: the published 256-colour
tables of the Viridis, Magma and Inferno colour maps, taken from the copy
that Debian's python3-matplotlib package ships. Run by hand, once, from the
repository root (python3-matplotlib installed); the build only compiles the
written file, which is committed.

    /usr/bin/python3 resources/generator/colormap_tables.py

The Cividis table is not written here: the packaged copy holds a later
revision of that map (first row 0, 0.135112, 0.304751), while the program
keeps the original published table with four decimals, which stays with
the program's own tables in display/ColormapTables.cpp.
"""

import os
import sys

from matplotlib import _cm_listed

OUTPUT = os.path.join("display", "ColormapPublishedTables.cpp")
TABLES = (
    ("viridis", _cm_listed._viridis_data),
    ("magma", _cm_listed._magma_data),
    ("inferno", _cm_listed._inferno_data),
)


def table_text(name, rows):
    if len(rows) != 256:
        sys.exit(f"{name}: {len(rows)} rows instead of 256")
    lines = [f"const Rgb {name}[256] = {{"]
    for red, green, blue in rows:
        lines.append(f"    {{{red:.6f}, {green:.6f}, {blue:.6f}}},")
    lines.append("};")
    return "\n".join(lines)


def main():
    if not os.path.isdir("display"):
        sys.exit("run from the repository root")
    parts = [
        '#include "display/ColormapTables.h"',
        "",
        "// Written by resources/generator/colormap_tables.py from a packaged copy",
        "// of the published tables; regenerate rather than edit.",
        "",
        "namespace ColormapTables {",
        "",
        "\n\n".join(table_text(name, rows) for name, rows in TABLES),
        "",
        "} // namespace ColormapTables",
        "",
    ]
    with open(OUTPUT, "w", encoding="ascii", newline="\n") as out:
        out.write("\n".join(parts))


if __name__ == "__main__":
    main()
