#!/usr/bin/env python3
"""Writes the HTML named character references as rows of a C++ table.

Every name browsers know, with and without the semicolon where HTML allows both, taken
from Python's copy of the WHATWG list (html.entities.html5). Each row is
{"name", "UTF-8 bytes"}; every byte is escaped, so no character needs a source encoding.
"""
import os
import sys
from html.entities import html5


def c_string(data: bytes) -> str:
    return '"' + ''.join(f'\\x{b:02x}' for b in data) + '"'


def main(target: str) -> None:
    os.makedirs(os.path.dirname(target), exist_ok=True)
    rows = [f'{{"{name}", {c_string(html5[name].encode("utf-8"))}}},' for name in sorted(html5)]
    with open(target, 'w', encoding='ascii') as out:
        out.write('// Made by make_entity_table.py at build time.\n')
        out.write('\n'.join(rows) + '\n')


if __name__ == '__main__':
    main(sys.argv[1])
