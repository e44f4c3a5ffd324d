#!/usr/bin/env python3
"""Counts the mutable process-wide state of the product code and lists it.

Mutable state with static storage: variables at namespace scope that are not const or
constexpr, static data members of classes, and function-local `static` or `thread_local`
variables that are not const or constexpr. Product code: the .cpp, .h and .c files of the
component folders, outside tests/ and fuzz/ (bench/, testsupport/, scripts/ and build
trees are not product code). Lines: the non-blank lines of those files.

The scan strips comments and literals and follows braces; it is a reading aid, not a
compiler: a variable declared inside a macro definition is not seen (the report names
such ones by hand).

usage: bench/count_statics.py [--list] [repository folder]
"""
import os
import re
import sys

FOLDERS = ["common", "convert", "desktop", "filters", "glyph", "imaging", "index", "indexer", "langdata",
           "mail", "marker", "pagedoc", "platform", "searcher", "setup"]
SKIP_DIRS = {"tests", "fuzz"}


def is_digit_separator(src, i):
    """A quote between two digits of a number (1'000), not a character literal."""
    return 0 < i < len(src) - 1 and src[i - 1] in "0123456789abcdefABCDEF" and src[i + 1] in "0123456789abcdefABCDEF" \
        and re.search(r"\b(0[xXbB])?[0-9][0-9a-fA-F']*$", src[max(0, i - 40):i]) is not None


def blank_out(src):
    """Comments, string and character literals become blanks; line breaks stay."""
    out, i, n = [], 0, len(src)
    while i < n:
        if src.startswith("//", i):
            j = src.find("\n", i)
            j = n if j < 0 else j
            out.append(" " * (j - i))
            i = j
        elif src.startswith("/*", i):
            j = src.find("*/", i + 2)
            j = n if j < 0 else j + 2
            out.append(re.sub(r"[^\n]", " ", src[i:j]))
            i = j
        elif src.startswith('R"', i) and re.match(r'R"([^(\s]*)\(', src[i:]):
            tag = re.match(r'R"([^(\s]*)\(', src[i:]).group(1)
            end = src.find(")" + tag + '"', i)
            j = n if end < 0 else end + len(tag) + 2
            out.append('""' + re.sub(r"[^\n]", " ", src[i + 2:j]))
            i = j
        elif src[i] == '"' or (src[i] == "'" and not is_digit_separator(src, i)):
            quote, j = src[i], i + 1
            while j < n and src[j] != quote:
                j += 2 if src[j] == "\\" else 1
            out.append(quote + " " * (j - i - 1) + quote)
            i = j + 1
        else:
            out.append(src[i])
            i += 1
    text = "".join(out)
    # Preprocessor lines (with their continuations) go too.
    return re.sub(r"(?m)^[ \t]*#.*(\\\n.*)*$", lambda m: re.sub(r"[^\n]", " ", m.group(0)), text)


# The end of a function's head: its parameters, then qualifiers or a trailing return type.
FUNCTION_HEAD = re.compile(r"\)\s*((const|noexcept|override|final|mutable|volatile|&|&&)\s*)*(->[^;{}]*)?$|\b(else|do|try)$")


def is_mutable_declaration(head):
    head = " ".join(head.split())
    left = re.sub(r"\{.*$", "", head.split("=")[0]).strip()
    if not left or re.match(r"(using|typedef|template|extern|friend|static_assert|class|struct|enum|union|namespace|return)\b", left):
        return False
    if re.search(r"\b(constexpr|consteval)\b", left):
        return False
    # A const object; a mutable pointer to const is still mutable state.
    if re.search(r"\bconst\b", left) and not (re.search(r"\*\s*\w+\s*(\[[^\]]*\])?$", left) and not re.search(r"\*\s*const\b", left)):
        return False
    if "(" in left:  # a function declaration
        return False
    return bool(re.match(r"[\w:<>,\s\*&\[\]]+$", left)) and len(left.split()) >= 2


def declarators(head):
    """How many variables one declaration names (commas outside brackets part them)."""
    depth, count = 0, 1
    for c in head:
        if c in "<([{":
            depth += 1
        elif c in ">)]}":
            depth -= 1
        elif c == "," and depth == 0:
            count += 1
    return count


def scan(path):
    text = blank_out(open(path, encoding="utf-8", errors="replace").read())
    found, stack, start, depth = [], [], 0, 0

    def scope():
        for kind in reversed(stack):
            if kind in ("ns", "class", "func"):
                return kind
        return "ns"

    def line(pos):
        while pos < len(text) and text[pos] in " \t\n":
            pos += 1
        return text.count("\n", 0, pos) + 1

    for i, c in enumerate(text):
        if c == "(":
            depth += 1
        elif c == ")":
            depth -= 1
        elif c == "{" and depth == 0:
            head = text[start:i].strip()
            if re.search(r"\bnamespace\b[\w\s:]*$", head) or re.search(r'\bextern\s+""$', head):
                stack.append("ns")
            elif re.search(r"\b(class|struct|union|enum)\b[^;(){}=]*$", head) and not head.endswith(")"):
                stack.append("class")
            elif (scope() in ("ns", "class") and not FUNCTION_HEAD.search(head)
                  and (head.endswith("=") or re.search(r"[\w\]>]$", head))):
                stack.append("init")  # a brace initializer: the declaration ends at ";"
            elif scope() == "func" and re.match(r"(static|thread_local)\b", head):
                stack.append("init")
            else:
                stack.append("func" if scope() in ("ns", "class") else "block")
            if stack[-1] != "init":
                start = i + 1
        elif c == "{":
            stack.append("expr")
        elif c == "}":
            kind = stack.pop() if stack else None
            if kind not in ("expr", "init"):
                start = i + 1
        elif c == ";" and depth == 0:
            head = text[start:i].strip()
            where = scope()
            if head and where == "ns" and is_mutable_declaration(re.sub(r"^(inline\s+)?static\s+", "", head)):
                found.append((line(start), head))
            elif head and where == "class" and re.match(r"(inline\s+)?static\b", head):
                if is_mutable_declaration(re.sub(r"^(inline\s+)?static\s+", "", head)):
                    found.append((line(start), head))
            elif head and where == "func" and re.match(r"(static|thread_local)\b", head):
                if is_mutable_declaration(re.sub(r"^(static|thread_local)\s+", "", head)):
                    found.append((line(start), head))
            start = i + 1
        elif c == ":" and depth == 0 and stack and stack[-1] == "class" and re.search(r"\b(public|private|protected)\s*$", text[start:i]):
            start = i + 1
    return found


def product_files(root):
    """(path, non-blank lines) of every product source file below root, in a fixed order."""
    for folder in FOLDERS:
        for dirpath, dirnames, filenames in os.walk(os.path.join(root, folder)):
            dirnames[:] = sorted(d for d in dirnames if d not in SKIP_DIRS)
            for name in sorted(filenames):
                if not name.endswith((".cpp", ".h", ".c")):
                    continue
                path = os.path.join(dirpath, name)
                with open(path, encoding="utf-8", errors="replace") as f:
                    yield path, sum(1 for l in f if l.strip())


def main():
    args = [a for a in sys.argv[1:] if a != "--list"]
    root = args[0] if args else "."
    rows, lines = [], 0
    for path, count in product_files(root):
        lines += count
        for number, head in scan(path):
            n = declarators(head)
            shown = " ".join(head.split("=")[0].split())[:90] + (f" (and {n - 1} more)" if n > 1 else "")
            rows.append((f"{os.path.relpath(path, root)}:{number}\t{shown}", n))
    if "--list" in sys.argv:
        print("\n".join(row for row, _ in rows))
    variables = sum(n for _, n in rows)
    print(f"{variables} variables in {len(rows)} declarations, {lines} non-blank lines, "
          f"{variables * 10000 / lines:.2f} variables per 10,000 lines")


if __name__ == "__main__":
    main()
