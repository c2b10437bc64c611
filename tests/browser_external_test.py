#!/usr/bin/python3
"""Links an application's documentation set to a framework's through the
framework's inventory, and follows the links in headless Chromium (through
WebDriver): every link to the framework must lead to an existing page of it
whose title is the dotted name the link's title names (each checked on disk, a
sample of them clicked in the browser).

The framework is a generated set; the application is built here, its classes
deriving from the framework's classes, its pages naming the framework's
classes, their members bare (inherited across) and qualified.

Usage: browser_external_test.py <kestril executable>

Exits 77 (skipped) when Chromium, its driver or Selenium are missing, except
under CI (CI=true), where that is a failure.
"""
import html
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile
import urllib.parse
import urllib.request

import browser
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "bench"))
import gen_docs  # noqa: E402

LOCATION = "../fw"  # the framework's pages, seen from the application's
APP_CLASSES = 60
LINK = re.compile(r'<a href="([^"]*)" title="([^"]*)">([^<]*)</a>')



def read_inventory(path):
    """The entries of an inventory kestril wrote, as (name, role, uri)."""
    with open(path, "rb") as f:
        for _ in range(4):
            f.readline()
        lines = zlib.decompress(f.read()).decode("utf-8").splitlines()
    entries = []
    for line in lines:
        name, domain_role, _, uri, _ = line.rsplit(" ", 4)
        entries.append((name, domain_role.split(":", 1)[1], uri))
    return entries


def framework_classes(entries):
    """Classes whose name no other page of the framework bears, each with its
    members (whose names other classes may share)."""
    short = {}
    for name, _, _ in entries:
        last = name.rsplit(".", 1)[-1]
        short[last] = short.get(last, 0) + 1
    classes = {name: [] for name, role, _ in entries
               if role == "class" and short[name.rsplit(".", 1)[-1]] == 1}
    for name, _, _ in entries:
        owner, _, member = name.rpartition(".")
        if owner in classes:
            classes[owner].append(member)
    return {name: members for name, members in classes.items() if members}


def write_application(source, classes):
    """The application's set: one unit, each class deriving from a framework
    class and naming its base's members bare and other classes' qualified.
    Returns, per page file, the dotted names its external words must reach."""
    rnd = random.Random(1)
    names = sorted(classes)
    os.makedirs(source)
    expected = {}

    def write(file_name, title, base, prose, reach):
        with open(os.path.join(source, file_name + ".htm"), "w", newline="") as f:
            f.write(gen_docs.page_html(title, title, base, "class", prose, []))
        expected[file_name + ".htm"] = reach

    write("App", "App", None, "The application.", {})
    write("App_Main", "Main", None, "The main unit.", {})
    for n in range(APP_CLASSES):
        base = names[n % len(names)]
        other = rnd.choice(names)
        member = rnd.choice(classes[base])
        other_member = rnd.choice(classes[other])
        short_base = base.rsplit(".", 1)[-1]
        short_other = other.rsplit(".", 1)[-1]
        prose = "It calls %s before %s.%s, and keeps a %s." % (
            member, short_other, other_member, short_other)
        write("App_Main_TApp%d" % n, "TApp%d" % n, short_base, prose, {
            short_base: base, member: base + "." + member,
            short_other + "." + other_member: other + "." + other_member,
            short_other: other})
    return expected


def link_sets(kestril, work):
    subprocess.run([sys.executable, os.path.join(HERE, "..", "bench", "gen_docs.py"),
                    "realistic", "300", os.path.join(work, "fw-src")],
                   check=True, stdout=subprocess.DEVNULL)
    for dest in ("fw", "app"):
        os.makedirs(os.path.join(work, dest))
    subprocess.run([kestril, "--inventory=fw/objects.inv", "fw-src", "fw"], cwd=work,
                   check=True, stdout=subprocess.DEVNULL)
    classes = framework_classes(read_inventory(os.path.join(work, "fw", "objects.inv")))
    if len(classes) < 10:
        sys.exit("too few framework classes with members: %d" % len(classes))
    expected = write_application(os.path.join(work, "app-src"), classes)
    subprocess.run([kestril, "--external=fw/objects.inv=" + LOCATION, "app-src", "app"],
                   cwd=work, check=True, stdout=subprocess.DEVNULL)
    return expected


def check_on_disk(work, expected):
    """Every link to the framework leads to a page of it titled as the link
    says, and every word the application's pages name of it is linked so.
    Returns the checked links as (page, href, title)."""
    app, fw = os.path.join(work, "app"), os.path.realpath(os.path.join(work, "fw"))
    links = []
    for page, reach in sorted(expected.items()):
        with open(os.path.join(app, page), encoding="utf-8") as f:
            found = {}
            for href, title, text in LINK.findall(f.read()):
                if href.startswith(LOCATION + "/"):
                    found[html.unescape(text)] = html.unescape(title)
                    links.append((page, href, html.unescape(title)))
        if found != reach:
            sys.exit("%s links %r to the framework, expected %r" % (page, found, reach))
    for page, href, title in links:
        path = os.path.realpath(os.path.join(app, urllib.request.url2pathname(href)))
        if os.path.dirname(path) != fw or not os.path.isfile(path):
            sys.exit("%s: %s leads to no page of the framework" % (page, href))
        with open(path, encoding="utf-8", errors="replace") as target:
            if "<title>%s</title>" % html.escape(title, quote=False) not in target.read():
                sys.exit("%s: %s has not the title %r" % (page, href, title))
    return links


def click_links(work, links):
    from selenium.webdriver.common.by import By

    driver = browser.headless_chromium(work)
    try:
        for page, href, title in random.Random(1).sample(links, min(60, len(links))):
            driver.get("file://" + urllib.request.pathname2url(os.path.join(work, "app", page)))
            link = driver.find_element(
                By.CSS_SELECTOR, 'a[href="%s"][title="%s"]' % (href, title))
            link.click()
            if driver.title != title:
                sys.exit("%s: clicking %s lands on %r, not %r" % (
                    page, href, driver.title, title))
            landed = urllib.parse.urlparse(driver.current_url).path
            if not landed.endswith("/fw/" + href[len(LOCATION) + 1:]):
                sys.exit("%s: clicking %s lands at %s" % (page, href, driver.current_url))
    finally:
        driver.quit()


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    browser.require_tools()
    kestril = os.path.abspath(sys.argv[1])
    with tempfile.TemporaryDirectory() as work:
        expected = link_sets(kestril, work)
        links = check_on_disk(work, expected)
        click_links(work, links)
        print("checked %d links to the framework, clicked a sample" % len(links))


if __name__ == "__main__":
    main()
