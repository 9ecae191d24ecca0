#!/usr/bin/env python3
"""Every text the station shows through tr(), translate() or a .ui form has a finished English
translation in data/translations/Translation_en.ts.

lupdate reads the source tree into a scratch .ts outside the checkout; each of its messages must
be found in the shipped translation (same context, source text and disambiguation) with a
finished, non-empty translation. Missing ones are listed by file, line, context and text.
Texts lupdate cannot see at all are listed too: they would show untranslated whatever the .ts
holds. lupdate names a tr() it cannot place in a context; a text passed through a helper of our
own (a wrapper around translate(), a literal handed to tr() through a variable) it does not see
at all, so every Chinese literal of the C++ sources must be one lupdate collected, except the
few that are no display text (below).
"""
import argparse
import os
import re
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET


# Chinese literals that are not texts to translate: font family names, and the vertical tab
# captions the main window draws only in the Chinese layout.
NOT_DISPLAY_TEXTS = {"微软雅黑", "宋体", "控\n制", "扩\n展\n控\n制"}
LOG_CALL = re.compile(r"\bq(Debug|Info|Warning|Critical|Fatal)\b")
CJK = re.compile("[\u3000-\u303f\u3400-\u9fff\uff00-\uffef]")
# A C++ token that matters here: a comment, a character or string literal (raw ones aside).
TOKEN = re.compile(r'//[^\n]*|/\*.*?\*/|\'(?:[^\'\\\n]|\\.)*\'|"((?:[^"\\\n]|\\.)*)"', re.S)


def unescape(body):
    """The text of a C++ string literal's body (the escapes the sources use)."""
    return re.sub(r'\\(.)', lambda m: {"n": "\n", "t": "\t"}.get(m.group(1), m.group(1)), body)


def chinese_literals(src):
    """(file, line, text) of every Chinese string literal in the C++ sources outside log calls."""
    for root, dirs, files in os.walk(src):
        dirs.sort()
        for name in sorted(files):
            if not name.endswith((".cpp", ".h")):
                continue
            path = os.path.join(root, name)
            with open(path, encoding="utf-8") as f:
                code = f.read()
            lines = code.split("\n")
            for m in TOKEN.finditer(code):
                if m.group(1) is None or not CJK.search(m.group(1)):
                    continue
                line = code.count("\n", 0, m.start()) + 1
                if LOG_CALL.search(lines[line - 1]):
                    continue
                yield path, line, unescape(m.group(1))


def messages(ts_path):
    """(context, source, comment) -> (translation element, locations) of every message of a .ts."""
    out = {}
    for ctx in ET.parse(ts_path).getroot().iter("context"):
        name = ctx.findtext("name") or ""
        for msg in ctx.iter("message"):
            key = (name, msg.findtext("source") or "", msg.findtext("comment") or "")
            locs = [(loc.get("filename"), loc.get("line")) for loc in msg.findall("location")]
            out[key] = (msg.find("translation"), msg.get("numerus") == "yes", locs)
    return out


def finished(translation, numerus):
    if translation is None:
        return False
    if translation.get("type") in ("unfinished", "obsolete", "vanished"):
        return False
    if numerus:
        forms = [f.text or "" for f in translation.findall("numerusform")]
        return bool(forms) and all(f.strip() for f in forms)
    return bool((translation.text or "").strip())


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--lupdate", default="lupdate")
    ap.add_argument("--src", required=True, help="source folder lupdate reads")
    ap.add_argument("--ts", required=True, help="the shipped translation")
    args = ap.parse_args()

    src = os.path.abspath(args.src)
    with tempfile.TemporaryDirectory(prefix="vistrel_tr_") as tmp:
        scratch = os.path.join(tmp, "scan.ts")
        run = subprocess.run([args.lupdate, "-recursive", "-locations", "absolute",
                              "-source-language", "zh_CN", "-target-language", "en",
                              src, "-ts", scratch],
                             stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, timeout=300)
        if run.returncode != 0 or not os.path.exists(scratch):
            print(run.stdout)
            print("FAIL: lupdate did not run (exit %d)" % run.returncode)
            return 1
        found = messages(scratch)
        base = os.path.dirname(scratch)

    problems = []
    # lupdate's own complaints: a tr() it cannot place in a context, a tr() of something other
    # than a literal. Each is a text that can never be translated.
    for line in run.stdout.splitlines():
        if re.search(r"cannot be called without context|Cannot invoke tr\(\) like this|"
                     r"Unbalanced|unterminated|Qualifying with unknown namespace", line):
            problems.append("unseeable: " + line.strip())

    collected = {source for (_, source, _) in found}
    for path, line, text in chinese_literals(src):
        if text not in collected and text not in NOT_DISPLAY_TEXTS:
            problems.append("unseeable: %s:%d: %r is no text lupdate collects (a helper or variable "
                            "hides it from the translation tools)" % (os.path.relpath(path, os.path.dirname(src)), line, text))

    shipped = messages(args.ts)
    if len(found) < 50:
        problems.append("lupdate found only %d texts in %s: the scan itself is broken" % (len(found), src))
    missing = 0
    for key in sorted(found, key=lambda k: (found[k][2][:1], k)):
        context, source, comment = key
        _, numerus, locs = found[key]
        have = shipped.get(key)
        if have is not None and finished(have[0], have[1] or numerus):
            continue
        missing += 1
        where = ", ".join("%s:%s" % (os.path.relpath(os.path.normpath(os.path.join(base, f)), os.path.dirname(src)), l)
                          for f, l in locs) or "?"
        why = "no entry" if have is None else "not finished"
        note = " [%s]" % comment if comment else ""
        problems.append("%s: %s  %s: %r%s" % (why, where, context, source, note))

    print("lupdate found %d texts; %d lack a finished English translation" % (len(found), missing))
    for p in problems:
        print(p)
    if problems:
        print("FAIL: %d problem(s)" % len(problems))
        return 1
    print("PASS")
    return 0


if __name__ == "__main__":
    sys.exit(main())
