"""Writes a C++ host that references every name the public headers give a
host, so that linking it against the library shows any name the library
does not export:
    host_references.py OUT.cpp HEADER...
Read from the headers' declarations (not from a list):
  - every function declared MARKWEAVE_API outside a class (the C interface
    and the C-linkage functions): its address is taken;
  - every public or protected member function of a class declared
    MARKWEAVE_API that the header does not define (no inline body, not
    deleted or defaulted, not pure): called by its qualified name, which
    names the function itself even when it is virtual; constructors through
    a derived class's constructor and a complete object;
  - each such class with a virtual function is derived from without
    overriding anything, as a host's observer does: the derived class's
    virtual table names every virtual function of the base, its destructor
    and its type information.
The program is only linked, never run."""
import re
import sys

BUILTIN = {"void", "bool", "char", "short", "int", "long", "signed", "unsigned", "float", "double"}


def strip(text):
    text = re.sub(r"/\*.*?\*/", " ", text, flags=re.S)
    text = re.sub(r"//[^\n]*", " ", text)
    text = re.sub(r"^\s*#[^\n]*", " ", text, flags=re.M)
    return text


def matching(text, i, open_ch, close_ch):
    """The index just past the bracket that closes the one at text[i]."""
    depth = 0
    for j in range(i, len(text)):
        if text[j] == open_ch:
            depth += 1
        elif text[j] == close_ch:
            depth -= 1
            if depth == 0:
                return j + 1
    raise ValueError("unbalanced %s" % open_ch)


def split_top(text, sep=","):
    parts, depth, cur = [], 0, ""
    for ch in text:
        if ch in "(<[":
            depth += 1
        elif ch in ")>]":
            depth -= 1
        if ch == sep and depth == 0:
            parts.append(cur)
            cur = ""
        else:
            cur += ch
    if cur.strip():
        parts.append(cur)
    return [p.strip() for p in parts]


def params(text):
    """[(declaration with a name, name)] of a parameter list."""
    out = []
    for n, p in enumerate(split_top(text)):
        p = re.sub(r"=.*$", "", p, flags=re.S).strip()
        if p in ("", "void"):
            continue
        m = re.match(r"^(.*[\s*&])([A-Za-z_]\w*)$", p, flags=re.S)
        if m and m.group(2) not in BUILTIN and m.group(1).strip() not in ("", "const", "volatile"):
            out.append((p, m.group(2)))
        else:
            out.append(("%s a%d" % (p, n), "a%d" % n))
    return out


def members(body):
    """The declarations at the top level of a class body, with their access:
    [(access, text, defined_inline)]."""
    body = re.sub(r"\b(public|protected|private)\s*:(?!:)", r"@@\1;", body)
    out, access, i, start = [], "private", 0, 0
    while i < len(body):
        ch = body[i]
        if ch == "(":
            i = matching(body, i, "(", ")")
            continue
        if ch == "{":
            end = matching(body, i, "{", "}")
            decl = body[start:i].strip()
            if re.match(r"(struct|class|union|enum)\b", decl):
                # A nested type: up to its closing semicolon.
                end = body.index(";", end) + 1
            else:
                out.append((access, decl, True))
            i = start = end
            continue
        if ch == ";":
            decl = body[start:i].strip()
            if decl.startswith("@@"):
                access = decl[2:]
            elif decl:
                out.append((access, decl, False))
            i = start = i + 1
            continue
        i += 1
    return out


def main(argv):
    out_path, headers = argv[1], argv[2:]
    classes, functions = [], []
    for h in headers:
        text = strip(open(h, encoding="utf-8").read())
        # Classes given to hosts.
        for m in re.finditer(r"\bclass\s+MARKWEAVE_API\s+(\w+)([^{;]*)\{", text):
            name = m.group(1)
            body_end = matching(text, m.end() - 1, "{", "}")
            body = text[m.end():body_end - 1]
            classes.append((name, body))
            text = text[:m.start()] + " " * (body_end - m.start()) + text[body_end:]
        # Functions given to hosts, outside the classes.
        for m in re.finditer(r"\bMARKWEAVE_API\b([^;{}()]*?)\b(\w+)\s*\(", text):
            functions.append(m.group(2))

    lines = ["// Written by tests/host_references.py: every name the public headers give a host.",
             "#include <typeinfo>"]
    lines += ['#include "%s"' % h.replace("\\", "/").split("/")[-1] for h in headers]
    lines.append("")
    uses = []
    for name, body in classes:
        derived = "Host_" + name
        calls, ctors, has_virtual, abstract = [], [], False, False
        for access, decl, inline in members(body):
            if access == "private" or "(" not in decl or re.match(r"(friend|using|typedef)\b", decl):
                continue
            decl = " ".join(decl.split())
            if re.search(r"\bvirtual\b", decl) or re.search(r"\boverride\b", decl):
                has_virtual = True
            if re.search(r"=\s*0$", decl):
                abstract = True
                continue
            if inline or re.search(r"=\s*(delete|default)$", decl):
                continue
            m = re.match(r"^(.*?)(~?\b%s|operator\s*\S+?|\w+)\s*\((.*)\)([^()]*)$" % name, decl)
            if not m:
                raise SystemExit("%s: cannot read the declaration %r" % (name, decl))
            fname, plist = m.group(2).replace(" ", ""), params(m.group(3))
            decls = ", ".join(p for p, _ in plist)
            args = ", ".join(a for _, a in plist)
            if fname == "~" + name:
                continue  # named by the derived class's destructor
            if fname == name:
                ctors.append((decls, args))
                continue
            n = len(calls)
            if re.search(r"\bstatic\b", m.group(1)):
                calls.append("static void use%d(%s) { (void)%s::%s(%s); }" % (n, decls, name, fname, args))
            else:
                sep = ", " if decls else ""
                calls.append("static void use%d(%s& o%s%s) { (void)o.%s::%s(%s); }"
                             % (n, derived, sep, decls, name, fname, args))
        lines.append("struct %s : %s {" % (derived, name))
        for decls, args in ctors:
            lines.append("    %s(%s) : %s(%s) {}" % (derived, decls, name, args))
        lines.append("    ~%s();" % derived)
        lines += ["    " + c for c in calls]
        lines.append("};")
        # Out of line: the derived class's key function, so that its virtual
        # table is written here and names the base's virtual functions.
        lines.append("%s::~%s() {}" % (derived, derived))
        # Both constructors of each: the complete object's (a host's new or
        # local object) and the base object's (a host's derived class).
        for k, (decls, args) in enumerate(ctors):
            for made in ([derived] if abstract else [derived, name]):
                init = "o(%s)" % args if args else "o"
                lines.append("void make_%s_%d(%s) { %s %s; (void)o; }" % (made, k, decls, made, init))
                uses.append("make_%s_%d" % (made, k))
        uses += ["%s::use%d" % (derived, n) for n in range(len(calls))]
        if has_virtual:
            lines.append("const std::type_info& type_of_%s = typeid(%s);" % (name, name))
        lines.append("")
    uses += sorted(set(functions))
    lines.append("typedef void (*any_function)();")
    lines.append("any_function references[] = {")
    lines += ["    reinterpret_cast<any_function>(&%s)," % f for f in uses]
    lines.append("};")
    lines.append("int main() { return references[0] != nullptr ? 0 : 1; }")
    with open(out_path, "w", encoding="utf-8") as f:
        f.write("\n".join(lines) + "\n")
    print("host_references: %d classes, %d C functions" % (len(classes), len(set(functions))))


if __name__ == "__main__":
    main(sys.argv)
