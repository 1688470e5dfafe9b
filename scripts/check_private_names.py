#!/usr/bin/env python3
"""Finds a name private to a source file that another file of its folder also defines.

Usage: check_private_names.py FOLDER...
Each FOLDER (with its subfolders) is the sources of one target. The build for the
tests alone compiles a target's sources several to a unit, in batches that move
whenever a file is added or removed: two files that each define the same
file-private name compile alone today and break (or, for two overloads, call the
other file's function) as soon as they meet in one unit. So no file-private name
may be defined by two .cpp files of one folder, whatever the batches are.

File-private here: whatever is defined in an anonymous namespace (functions,
types, variables, the enumerators of an unnamed or plain enum), and at namespace
scope a `static` function or variable or a `const`/`constexpr` variable.
Prints each repeated name with the files that define it and exits 1 when there
is one.
"""
import pathlib
import re
import sys

TOKEN = re.compile(r"""
    (?P<raw>R"(?P<delim>[^(\s]*)\(.*?\)(?P=delim)")
  | (?P<string>"(?:\\.|[^"\\\n])*")
  | (?P<char>'(?:\\.|[^'\\\n])*')
  | (?P<ident>[A-Za-z_]\w*)
  | (?P<number>\d[\w.']*)
  | (?P<scope>::)
  | (?P<punct>[^\s\w])
""", re.VERBOSE | re.DOTALL)
COMMENTS = re.compile(r'//[^\n]*|/\*.*?\*/|R"([^(\s]*)\(.*?\)\1"|"(?:\\.|[^"\\\n])*"|\'(?:\\.|[^\'\\\n])*\'',
                      re.DOTALL)
DIRECTIVE = re.compile(r'^[ \t]*#(?:[^\n]*\\\n)*[^\n]*', re.MULTILINE)
TYPE_KEYS = {"struct", "class", "union", "enum"}
NOT_NAMES = {"const", "constexpr", "static", "inline", "volatile", "mutable", "thread_local", "extern",
             "unsigned", "signed", "long", "short", "int", "char", "bool", "float", "double", "void", "auto",
             "noexcept", "override", "final", "typename", "template", "operator", "decltype", "consteval",
             "constinit", "static_assert"}


def strip_comments(text):
    def keep_literals(match):
        token = match.group(0)
        if token.startswith("/"):
            return "\n" * token.count("\n") if token.startswith("/*") else ""
        return token
    return DIRECTIVE.sub("", COMMENTS.sub(keep_literals, text))


def tokens(text):
    result = []
    for match in TOKEN.finditer(strip_comments(text)):
        # Literals only matter as "something that is not a name".
        literal = match.lastgroup in ("raw", "delim", "string", "char")
        result.append('""' if literal else match.group(0))
    return result


def skip_balanced(toks, i):
    """toks[i] opens a bracket; returns the index after its match."""
    pairs = {"(": ")", "[": "]", "{": "}"}
    stack = [pairs[toks[i]]]
    i += 1
    while i < len(toks) and stack:
        if toks[i] in pairs:
            stack.append(pairs[toks[i]])
        elif toks[i] == stack[-1]:
            stack.pop()
        i += 1
    return i


def skip_angles(head, i):
    """head[i] is '<' after 'template'; returns the index after its '>'."""
    depth = 0
    while i < len(head):
        if head[i] == "<":
            depth += 1
        elif head[i] == ">":
            depth -= 1
            if depth == 0:
                return i + 1
        elif head[i] == ">>":
            depth -= 2
        i += 1
    return i


def is_name(tok):
    return re.fullmatch(r"[A-Za-z_]\w*", tok) is not None and tok not in NOT_NAMES


def enumerators(toks, start, end):
    names, expect = [], True
    i = start
    while i < end:
        tok = toks[i]
        if tok in ("(", "[", "{"):
            i = skip_balanced(toks, i)
            continue
        if expect and is_name(tok):
            names.append(tok)
            expect = False
        elif tok == ",":
            expect = True
        i += 1
    return names


class Scanner:
    """Walks the tokens of one file and yields the file-private names it defines."""

    def __init__(self, toks):
        self.toks = toks
        self.names = set()

    def run(self):
        self.scope(0, len(self.toks), private=False)
        return self.names

    def scope(self, i, end, private):
        toks = self.toks
        head = []
        while i < end:
            tok = toks[i]
            if tok == "namespace":
                j = i + 1
                while j < end and toks[j] not in ("{", ";", "="):
                    j += 1
                if j < end and toks[j] == "{":
                    close = skip_balanced(toks, j)
                    anonymous = j == i + 1
                    self.scope(j + 1, close - 1, private or anonymous)
                    i, head = close, []
                    continue
                i, head = self.skip_statement(j, end), []
                continue
            if tok == "extern" and i + 2 < end and toks[i + 1] == '""' and toks[i + 2] == "{":
                close = skip_balanced(toks, i + 2)
                self.scope(i + 3, close - 1, private)
                i, head = close, []
                continue
            if tok == ";":
                self.declaration(head, private)
                i, head = i + 1, []
                continue
            if tok == "=" and not self.operator_or_template(head):
                self.declaration(head, private)
                i, head = self.skip_statement(i, end), []
                continue
            if tok == "{":
                close = skip_balanced(toks, i)
                kind = self.declaration(head, private, body=(i + 1, close - 1))
                i = close
                if kind in ("type", "variable"):
                    i = self.skip_statement(i, end)
                head = []
                continue
            if tok in ("(", "["):
                close = skip_balanced(toks, i)
                head.extend(toks[i:close])
                i = close
                continue
            if tok == "}":
                i += 1
                continue
            head.append(tok)
            i += 1

    @staticmethod
    def operator_or_template(head):
        """Whether an '=' belongs to the head: operator=, ==, <=, >=, != or a template's default."""
        if head and head[-1] == "operator" or len(head) > 1 and head[-2] == "operator":
            return True
        if "template" in head:
            return head.count("<") > head.count(">")
        return False

    def skip_statement(self, i, end):
        toks = self.toks
        while i < end and toks[i] != ";":
            if toks[i] in ("(", "[", "{"):
                i = skip_balanced(toks, i)
            else:
                i += 1
        return i + 1

    def declaration(self, head, private, body=None):
        # A macro call at namespace scope without a semicolon (Q_DECLARE_METATYPE(T))
        # ends nothing: drop it from the head of what follows.
        while len(head) > 1 and re.fullmatch(r"[A-Z][A-Z0-9_]+", head[0]) and head[1] == "(":
            close = skip_balanced(head, 1)
            if close < len(head) and head[close] == "{":
                break
            head = head[close:]
        while head and head[0] == "template" and len(head) > 1 and head[1] == "<":
            head = head[skip_angles(head, 1):]
        if not head:
            return None
        words = set(head)
        if "using" in words or "typedef" in words or "friend" in words or head[0] == "static_assert":
            return None
        private = private or head[0] == "static"
        keyword = next((tok for tok in head if tok in TYPE_KEYS), None)
        paren = next((k for k, tok in enumerate(head) if tok == "("), None)
        if keyword is not None and (paren is None or head.index(keyword) < paren):
            return self.type_definition(head, private, keyword, body)
        if paren is not None:
            name = head[paren - 1] if paren > 0 else ""
            qualified = paren > 1 and head[paren - 2] == "::"
            if not private and body is None and self.constructed(head, paren) and "const" in words:
                private = "extern" not in words
            if not private or qualified or not is_name(name):
                return "function"
            if body is not None or self.constructed(head, paren):
                self.names.add(name)
            return "function"
        if "extern" in words or "inline" in words and "static" not in words:
            return "variable"
        if private or "const" in words or "constexpr" in words:
            cut = head.index("[") if "[" in head else len(head)
            candidates = [tok for tok in head[:cut] if is_name(tok)]
            if candidates and not (cut > 0 and len(head[:cut]) > 1 and head[:cut][-2] == "::"):
                self.names.add(candidates[-1])
        return "variable"

    @staticmethod
    def constructed(head, paren):
        """Whether 'T name(...)' makes an object (its arguments hold a literal or a call)
        rather than declaring a function."""
        args = head[paren + 1:skip_balanced(head, paren) - 1]
        return any(tok == '""' or tok[0].isdigit() or tok == "(" for tok in args)

    def type_definition(self, head, private, keyword, body):
        at = head.index(keyword)
        rest = [tok for tok in head[at + 1:] if tok not in ("class", "struct", "final")]
        name = rest[0] if rest and is_name(rest[0]) else None
        if body is None or not private:
            return "type"
        if name and not (len(rest) > 1 and rest[1] == "::"):
            self.names.add(name)
        scoped = keyword == "enum" and len(head) > at + 1 and head[at + 1] in ("class", "struct")
        if keyword == "enum" and not scoped:
            self.names.update(enumerators(self.toks, *body))
        return "type"


def private_names(path):
    return Scanner(tokens(path.read_text(errors="replace"))).run()


def repeats(folder):
    owners = {}
    for path in sorted(folder.rglob("*")):
        if path.suffix in (".cpp", ".cc", ".cxx") and path.is_file():
            for name in private_names(path):
                owners.setdefault(name, []).append(path)
    return {name: paths for name, paths in owners.items() if len(paths) > 1}


def main(folders):
    if not folders:
        sys.exit(__doc__)
    count = 0
    for folder in map(pathlib.Path, folders):
        for name, paths in sorted(repeats(folder).items()):
            count += 1
            files = ", ".join(str(p.relative_to(folder)) for p in paths)
            print(f"{folder.name}: {name} is private to each of {files}")
    print(f"{count} file-private name(s) defined by more than one file of a folder")
    return 1 if count else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
