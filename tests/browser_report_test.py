#!/usr/bin/python3
"""Opens the HTML ambiguity report of a generated documentation set in headless
Chromium (through WebDriver) and follows every link in it: each must land on an
existing page whose title is the dotted name the report shows. Also checks the
report with tidy.

Usage: browser_report_test.py <kestril executable>

Exits 77 (skipped) when Chromium, its driver, Selenium or tidy are missing,
except under CI (CI=true), where that is a failure.
"""
import os
import shutil
import subprocess
import sys
import tempfile
import urllib.parse
import urllib.request

SKIP = 77
HERE = os.path.dirname(os.path.abspath(__file__))


def missing_tools():
    missing = [tool for tool in ("chromium", "chromedriver", "tidy") if not shutil.which(tool)]
    try:
        import selenium  # noqa: F401
    except ImportError:
        missing.append("python3-selenium")
    return missing


def run_kestril(kestril, work):
    source = os.path.join(work, "docs")
    dest = os.path.join(work, "site")
    reports = os.path.join(work, "reports", "today")
    os.makedirs(dest)
    os.makedirs(reports)
    subprocess.run([sys.executable, os.path.join(HERE, "..", "bench", "gen_docs.py"),
                    "realistic", "400", source], check=True, stdout=subprocess.DEVNULL)
    report = os.path.join(reports, "ties.html")
    # Relative arguments: the links must lead from the report's directory.
    subprocess.run([kestril, "--report=reports/today/ties.html", "docs", "site"], cwd=work,
                   check=True, stdout=subprocess.DEVNULL)
    return report


def check_tidy(report):
    result = subprocess.run(["tidy", "-q", "-e", report], capture_output=True, text=True)
    if result.returncode >= 2:
        sys.exit("tidy finds errors in the report:\n" + result.stderr)
    if result.stderr:
        print("tidy warnings:\n" + result.stderr)


def follow_links(report, work):
    from selenium import webdriver
    from selenium.webdriver.chrome.service import Service
    from selenium.webdriver.common.by import By

    options = webdriver.ChromeOptions()
    options.binary_location = shutil.which("chromium")
    for argument in ("--headless", "--no-sandbox", "--disable-gpu", "--disable-quic",
                     "--no-first-run", "--disable-background-networking",
                     "--disable-component-update", "--disable-sync",
                     "--user-data-dir=" + os.path.join(work, "profile")):
        options.add_argument(argument)
    driver = webdriver.Chrome(service=Service(shutil.which("chromedriver")), options=options)
    try:
        driver.get("file://" + urllib.request.pathname2url(report))
        if driver.title != "kestril: words left undecided":
            sys.exit("the report did not open: title %r" % driver.title)
        # textContent, not text: links in folded lists are not displayed.
        links = [(a.get_attribute("href"), a.get_attribute("textContent"))
                 for a in driver.find_elements(By.CSS_SELECTOR, "a")]
        if len(links) < 50:
            sys.exit("too few links to check: %d" % len(links))
        expected = {}
        for href, text in links:
            if expected.setdefault(href, text) != text:
                sys.exit("%s is shown as both %r and %r" % (href, expected[href], text))
        site = os.path.realpath(os.path.join(work, "site"))
        for href, text in sorted(expected.items()):
            path = urllib.request.url2pathname(urllib.parse.urlparse(href).path)
            if os.path.dirname(os.path.realpath(path)) != site or not os.path.isfile(path):
                sys.exit("%s leads to no page of the destination" % href)
            driver.get(href)
            if driver.title != text:
                sys.exit("%s has the title %r, the report shows %r" % (href, driver.title, text))
        print("followed %d links to %d pages" % (len(links), len(expected)))
    finally:
        driver.quit()


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    missing = missing_tools()
    if missing:
        message = "missing " + ", ".join(missing)
        if os.environ.get("CI") == "true":
            sys.exit("CI cannot skip the browser test: " + message)
        print("skipped: " + message)
        sys.exit(SKIP)
    kestril = os.path.abspath(sys.argv[1])
    with tempfile.TemporaryDirectory() as work:
        report = run_kestril(kestril, work)
        check_tidy(report)
        follow_links(report, work)


if __name__ == "__main__":
    main()
