#!/usr/bin/python3
"""Reads the inventory that kestril writes (--inventory) with Sphinx's own
reader: InventoryFile.load must give back every page, entry for entry, by its
dotted name, role and file name, on a dry run as on a real one.

Usage: sphinx_inventory_test.py <kestril executable>

Exits 77 (skipped) when Sphinx is missing, except under CI (CI=true), where
that is a failure.
"""
import os
import posixpath
import subprocess
import sys
import tempfile

SKIP = 77

MARKER = ('<span class="SectionName">Class Hierarchy</span><br>\r\n'
          '<table width="95%" border="0" cellspacing="0">\r\n'
          '  <tr>\r\n'
          '    <td width="10">&nbsp;</td>\r\n'
          '    <td class="Generated">')

# The application's pages: file name, base class (or None), text.
PAGES = [
    ("App", None, "The application."),
    ("App_Main", None, "Main unit."),
    ("App_Main_TFileStream", "THandleStream", "TFileStream opens with Open."),
    ("App_Main_TFileStream_Open", None, "Opens the file."),
]


def have_sphinx():
    try:
        import sphinx  # noqa: F401
    except ImportError:
        return False
    return True


def write_pages(docs):
    os.makedirs(docs)
    for name, base, text in PAGES:
        body = "<html>\r\n<head>\r\n<title>%s</title>\r\n</head>\r\n<body>\r\n" % name
        if base:
            body += MARKER + base + "</td>\r\n  </tr>\r\n</table>\r\n"
        body += '<p class="Normal">%s</p>\r\n</body>\r\n</html>\r\n' % text
        with open(os.path.join(docs, name + ".htm"), "w", newline="") as f:
            f.write(body)


def check_inventory(inventory):
    from sphinx.util.inventory import InventoryFile
    with open(inventory, "rb") as f:
        data = InventoryFile.load(f, "http://x", posixpath.join)
    roles = {"App": "container", "App_Main": "container", "App_Main_TFileStream": "class",
             "App_Main_TFileStream_Open": "leaf"}
    expected = {}
    for name, role in roles.items():
        dotted = name.replace("_", ".")
        expected.setdefault("kestril:" + role, {})[dotted] = (
            "docs", "", "http://x/" + name + ".htm", "-")
    if data != expected:
        return ["Sphinx reads kestril's inventory as %r, expected %r" % (data, expected)]
    return []


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    if not have_sphinx():
        if os.environ.get("CI") == "true":
            sys.exit("Sphinx is missing (python3-sphinx)")
        print("skipped: Sphinx is missing (python3-sphinx)")
        sys.exit(SKIP)
    kestril = os.path.abspath(sys.argv[1])
    failures = []
    with tempfile.TemporaryDirectory() as work:
        write_pages(os.path.join(work, "docs"))
        os.makedirs(os.path.join(work, "site"))
        for extra in ([], ["--dry-run"]):
            result = subprocess.run([kestril, "--inventory=app.inv"] + extra + ["docs", "site"],
                                    cwd=work, capture_output=True, text=True)
            if result.returncode != 0:
                sys.exit("kestril failed (%d): %s" % (result.returncode, result.stderr))
            failures += check_inventory(os.path.join(work, "app.inv"))
    if failures:
        sys.exit("\n".join(failures))
    print("Sphinx reads kestril's inventory entry for entry")


if __name__ == "__main__":
    main()
