#!/usr/bin/env python3
"""Counts the long functions of the product code and lists them.

A function's length is the number of lines from its head to its closing brace (lambdas and
local classes count toward the function that holds them). Product code is what
count_statics.py reads: the .cpp, .h and .c files of the component folders outside tests/
and fuzz/. Lines per 10,000 are the non-blank lines of those files. The scan strips
comments and literals and follows braces with count_statics.py's reader; it is a reading
aid, not a compiler.

usage: bench/count_long_functions.py [--list] [--over N ...] [repository folder]
"""
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from count_statics import FUNCTION_HEAD, blank_out, product_files  # noqa: E402


def functions(path):
    """(name, first line, last line) of each outermost function body in the file."""
    text = blank_out(open(path, encoding="utf-8", errors="replace").read())
    found, stack, start, depth = [], [], 0, 0
    for i, c in enumerate(text):
        if c == "(":
            depth += 1
        elif c == ")":
            depth -= 1
        elif c == "{" and depth == 0 and not any(k[0] in ("func", "expr") for k in stack):
            head = text[start:i].strip()
            if re.search(r"\bnamespace\b[\w\s:]*$", head) or re.search(r'\bextern\s+""$', head):
                stack.append(("ns", 0, ""))
            elif re.search(r"\b(class|struct|union|enum)\b[^;(){}=]*$", head) and not head.endswith(")"):
                stack.append(("class", 0, ""))
            elif FUNCTION_HEAD.search(head) and not re.search(r"\b(else|do|try)$", head):
                name = re.search(r"([~\w:<>=!+\-*/\[\]]+)\s*\([^()]*(\([^()]*\)[^()]*)*\)[^()]*$", head)
                first = text.count("\n", 0, start + len(text[start:i]) - len(text[start:i].lstrip())) + 1
                stack.append(("func", first, name.group(1) if name else head[-40:]))
            else:
                stack.append(("init", 0, ""))
            start = i + 1
        elif c == "{":
            stack.append(("expr", 0, ""))
        elif c == "}":
            kind, first, name = stack.pop() if stack else (None, 0, "")
            if kind == "func":
                found.append((name, first, text.count("\n", 0, i) + 1))
            if not any(k[0] in ("func", "expr") for k in stack):
                start = i + 1
        elif c == ";" and depth == 0 and not any(k[0] in ("func", "expr") for k in stack):
            start = i + 1
    return found


def main():
    args = sys.argv[1:]
    listing = "--list" in args
    limits = [100, 200]
    if "--over" in args:
        limits = [int(a) for a in args[args.index("--over") + 1:] if a.isdigit()]
    rest = [a for a in args if not a.startswith("--") and not a.isdigit()]
    root = rest[0] if rest else "."
    rows, lines = [], 0
    for path, count in product_files(root):
        lines += count
        for fname, first, last in functions(path):
            rows.append((last - first + 1, f"{os.path.relpath(path, root)}:{first}", fname))
    rows.sort(reverse=True)
    for limit in sorted(limits):
        over = [r for r in rows if r[0] > limit]
        print(f"{len(over)} functions over {limit} lines ({len(over) * 10000 / lines:.2f} per 10,000 of {lines} non-blank lines)")
    if listing:
        for length, where, fname in rows:
            if length > min(limits):
                print(f"{length}\t{where}\t{fname}")


if __name__ == "__main__":
    main()
