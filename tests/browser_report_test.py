#!/usr/bin/python3
"""Opens the HTML ambiguity report of a generated documentation set with
thousands of entries in headless Chromium (through WebDriver): every link in it
must lead to an existing page whose title is the dotted name the report shows
(each checked on disk, a sample of them followed in the browser), and no list
shows more than 20 pages. Also checks the report with tidy.

Usage: browser_report_test.py <kestril executable>

Exits 77 (skipped) when Chromium, its driver, Selenium or tidy are missing,
except under CI (CI=true), where that is a failure.
"""
import html
import json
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

HERE = os.path.dirname(os.path.abspath(__file__))



def run_kestril(kestril, work):
    source = os.path.join(work, "docs")
    dest = os.path.join(work, "site")
    reports = os.path.join(work, "reports", "today")
    os.makedirs(dest)
    os.makedirs(reports)
    subprocess.run([sys.executable, os.path.join(HERE, "..", "bench", "gen_docs.py"),
                    "adversarial", "6000", source], check=True, stdout=subprocess.DEVNULL)
    subprocess.run([kestril, "--dry-run", "--report=" + os.path.join(work, "r.json"), "docs"],
                   cwd=work, check=True, stdout=subprocess.DEVNULL)
    with open(os.path.join(work, "r.json"), encoding="utf-8") as f:
        entries = len(json.load(f)["ambiguous"])
    if entries < 1000:
        sys.exit("too few entries to make a large report: %d" % entries)
    report = os.path.join(reports, "ties.html")
    # Relative arguments: the links must lead from the report's directory.
    subprocess.run([kestril, "--report=reports/today/ties.html", "docs", "site"], cwd=work,
                   check=True, stdout=subprocess.DEVNULL)
    print("%d entries, HTML report of %.1f MB" % (entries, os.path.getsize(report) / 1e6))
    return report


def check_tidy(report):
    result = subprocess.run(["tidy", "-q", "-e", report], capture_output=True, text=True)
    if result.returncode >= 2:
        sys.exit("tidy finds errors in the report:\n" + result.stderr)
    if result.stderr:
        print("tidy warnings:\n" + result.stderr)


def follow_links(report, work):

    driver = browser.headless_chromium(work)
    try:
        driver.get("file://" + urllib.request.pathname2url(report))
        if driver.title != "kestril: words left undecided":
            sys.exit("the report did not open: title %r" % driver.title)
        # textContent, not text: links in folded lists are not displayed. One
        # script call gathers them all: one call per link takes minutes.
        links = [tuple(link) for link in driver.execute_script(
            "return Array.from(document.querySelectorAll('a'), a => [a.href, a.textContent])")]
        if len(links) < 1000:
            sys.exit("too few links to check: %d" % len(links))
        longest = driver.execute_script(
            "return Math.max(...Array.from(document.querySelectorAll('details > ul'),"
            " ul => ul.children.length))")
        if longest > 20:
            sys.exit("a list shows %d pages" % longest)
        if not re.search(r"and [0-9,]+ more pages", driver.page_source):
            sys.exit("no list counts the pages it does not show")
        expected = {}
        for href, text in links:
            if expected.setdefault(href, text) != text:
                sys.exit("%s is shown as both %r and %r" % (href, expected[href], text))
        site = os.path.realpath(os.path.join(work, "site"))
        for href, text in sorted(expected.items()):
            if href.startswith("file://") and "#" in href:
                continue  # a link within the report, to a candidate set listed whole
            path = urllib.request.url2pathname(urllib.parse.urlparse(href).path)
            if os.path.dirname(os.path.realpath(path)) != site or not os.path.isfile(path):
                sys.exit("%s leads to no page of the destination" % href)
            with open(path, encoding="utf-8", errors="replace") as page:
                if "<title>%s</title>" % html.escape(text, quote=False) not in page.read():
                    sys.exit("%s has not the title %r the report shows" % (href, text))
        # The browser follows a sample, and agrees.
        pages = sorted(href for href in expected if "#" not in href)
        for href in random.Random(1).sample(pages, min(100, len(pages))):
            driver.get(href)
            if driver.title != expected[href]:
                sys.exit("%s has the title %r, the report shows %r" % (
                    href, driver.title, expected[href]))
        print("checked %d links to %d pages" % (len(links), len(expected)))
    finally:
        driver.quit()


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    browser.require_tools(("tidy",))
    kestril = os.path.abspath(sys.argv[1])
    with tempfile.TemporaryDirectory() as work:
        report = run_kestril(kestril, work)
        check_tidy(report)
        follow_links(report, work)


if __name__ == "__main__":
    main()
