#!/usr/bin/python3
"""Links a documentation set to a small Sphinx project through the inventory
(objects.inv) that Sphinx writes, and reads the inventory kestril writes with
Sphinx's own reader.

1. sphinx-build writes the HTML and objects.inv of a Python module.
2. kestril links a set whose pages mention the module's names with
   --external=objects.inv=LOCATION and writes its own --inventory.
3. Every external link must name an existing Sphinx page and an element of
   it with the link's anchor as its id, and the title the entry's name; the
   words that stay plain must stay plain.
4. Sphinx's InventoryFile.load must read kestril's inventory back entry for
   entry, on a dry run as on a real one.

Usage: sphinx_inventory_test.py <kestril executable>

Exits 77 (skipped) when Sphinx is missing, except under CI (CI=true), where
that is a failure.
"""
import html.parser
import os
import posixpath
import re
import subprocess
import sys
import tempfile

SKIP = 77

MARKER = ('<span class="SectionName">Class Hierarchy</span><br>\r\n'
          '<table width="95%" border="0" cellspacing="0">\r\n'
          '  <tr>\r\n'
          '    <td width="10">&nbsp;</td>\r\n'
          '    <td class="Generated">')

MODULE = """\
Framework
=========

.. py:module:: fw

.. py:class:: TStream

   A stream of bytes.

   .. py:method:: Read(count)

      Reads count bytes.

.. py:class:: THandleStream(TStream)

   .. py:method:: Read(count)

      Reads from the handle.

.. py:function:: FreeAndNil(obj)

   Frees obj.

.. py:data:: MaxListSize

   The largest list.
"""

# The application's pages: file name, base class (or None), text.
PAGES = [
    ("App", None, "The application, built on TStream and FreeAndNil."),
    ("App_Main", None, "Main unit. See TStream.Read and MaxListSize; genindex and index stay."),
    ("App_Main_TFileStream", "THandleStream",
     "TFileStream reads with Read and opens with Open."),
    ("App_Main_TFileStream_Open", None, "Opens the file; then Read."),
]

# What each page must link to outside the set: word -> expected anchor target.
EXPECTED = {
    "App.htm": {"TStream": "fw.TStream", "FreeAndNil": "fw.FreeAndNil"},
    # A qualifier picks TStream's Read; the others are unique.
    "App_Main.htm": {"TStream.Read": "fw.TStream.Read", "MaxListSize": "fw.MaxListSize"},
    # TFileStream derives from THandleStream, which has no page here: the
    # hierarchy links it as it links a base class with a page, and its Read
    # wins over TStream's.
    "App_Main_TFileStream.htm": {"THandleStream": "fw.THandleStream",
                                 "Read": "fw.THandleStream.Read"},
    "App_Main_TFileStream_Open.htm": {"Read": "fw.THandleStream.Read"},
}


def have_sphinx():
    try:
        import sphinx  # noqa: F401
    except ImportError:
        return False
    return True


def build_sphinx(work):
    source = os.path.join(work, "fwsrc")
    out = os.path.join(work, "fw")
    os.makedirs(source)
    with open(os.path.join(source, "conf.py"), "w") as f:
        f.write('project = "Framework"\n')
    with open(os.path.join(source, "index.rst"), "w") as f:
        f.write(MODULE)
    subprocess.run([sys.executable, "-m", "sphinx", "-b", "html", "-q", source, out], check=True)
    return out


def write_pages(docs):
    os.makedirs(docs)
    for name, base, text in PAGES:
        body = "<html>\r\n<head>\r\n<title>%s</title>\r\n</head>\r\n<body>\r\n" % name
        if base:
            body += MARKER + base + "</td>\r\n  </tr>\r\n</table>\r\n"
        body += '<p class="Normal">%s</p>\r\n</body>\r\n</html>\r\n' % text
        with open(os.path.join(docs, name + ".htm"), "w", newline="") as f:
            f.write(body)


class Links(html.parser.HTMLParser):
    """The links of a page, and the ids of its elements."""

    def __init__(self):
        super().__init__()
        self.links = []  # (href, title, text)
        self.ids = set()
        self._open = None

    def handle_starttag(self, tag, attrs):
        attrs = dict(attrs)
        if "id" in attrs:
            self.ids.add(attrs["id"])
        if tag == "a" and "href" in attrs:
            self._open = [attrs["href"], attrs.get("title"), ""]

    def handle_data(self, data):
        if self._open is not None:
            self._open[2] += data

    def handle_endtag(self, tag):
        if tag == "a" and self._open is not None:
            self.links.append(tuple(self._open))
            self._open = None


def parsed(path):
    parser = Links()
    with open(path, encoding="utf-8") as f:
        parser.feed(f.read())
    return parser


def check_links(site, fw):
    failures = []
    for page, expected in EXPECTED.items():
        external = {}
        for href, title, text in parsed(os.path.join(site, page)).links:
            if not href.startswith("../fw/"):
                continue
            target, _, anchor = href[len("../fw/"):].partition("#")
            path = os.path.join(fw, target)
            if not os.path.isfile(path):
                failures.append("%s: %s leads to no page" % (page, href))
            elif anchor not in parsed(path).ids:
                failures.append("%s: %s: no element %r there" % (page, href, anchor))
            if title != anchor:
                failures.append("%s: %s has the title %r" % (page, href, title))
            external[text] = anchor
        if external != expected:
            failures.append("%s: external links %r, expected %r" % (page, external, expected))
    return failures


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
        fw = build_sphinx(work)
        write_pages(os.path.join(work, "docs"))
        os.makedirs(os.path.join(work, "site"))
        for extra in (["--dry-run"], []):
            result = subprocess.run([kestril, "--external=fw/objects.inv=../fw",
                                     "--inventory=app.inv"] + extra + ["docs", "site"],
                                    cwd=work, capture_output=True, text=True)
            if result.returncode != 0:
                sys.exit("kestril failed (%d): %s" % (result.returncode, result.stderr))
            failures += check_inventory(os.path.join(work, "app.inv"))
        failures += check_links(os.path.join(work, "site"), fw)
        # Labels and documents of the std domain are prose: never linked.
        for page in EXPECTED:
            for href, _, text in parsed(os.path.join(work, "site", page)).links:
                if re.fullmatch(r"(gen)?index", text):
                    failures.append("%s: %r linked to %s" % (page, text, href))
    if failures:
        sys.exit("\n".join(failures))
    print("Sphinx round trip: links land on the Sphinx pages, Sphinx reads kestril's inventory")


if __name__ == "__main__":
    main()
