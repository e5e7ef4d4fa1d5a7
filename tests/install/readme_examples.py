#!/usr/bin/env python3
"""Copies the README's examples out as files, exactly as written: each fenced block that follows
a line "<!-- example: NAME -->" becomes OUT_DIR/NAME.

  readme_examples.py README OUT_DIR NAME...      (every NAME must be in the README once)
"""

import pathlib
import re
import sys

_EXAMPLE = re.compile(r"^<!-- example: (\S+) -->\n+```[^\n]*\n(.*?)^```$", re.M | re.S)


def main() -> int:
    readme, out, names = pathlib.Path(sys.argv[1]), pathlib.Path(sys.argv[2]), sys.argv[3:]
    examples = {}
    for match in _EXAMPLE.finditer(readme.read_text(encoding="utf-8")):
        if match.group(1) in examples:
            print(f"{readme}: example {match.group(1)} twice", file=sys.stderr)
            return 1
        examples[match.group(1)] = match.group(2)
    missing = [name for name in names if name not in examples]
    if missing:
        print(f"{readme}: no example {', '.join(missing)}", file=sys.stderr)
        return 1
    out.mkdir(parents=True, exist_ok=True)
    for name in names:
        (out / name).write_text(examples[name], encoding="utf-8")
    return 0


if __name__ == "__main__":
    sys.exit(main())
