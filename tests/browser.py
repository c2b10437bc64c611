"""What the browser tests share: the tools they need, and a headless Chromium
driven through WebDriver."""
import os
import shutil
import sys

SKIP = 77


def require_tools(extra=()):
    """Returns when Chromium, its driver, Selenium and the programs `extra`
    are there; else exits 77 (skipped), or fails under CI (CI=true), where a
    browser test may not be skipped."""
    missing = [tool for tool in ("chromium", "chromedriver") + tuple(extra)
               if not shutil.which(tool)]
    try:
        import selenium  # noqa: F401
    except ImportError:
        missing.append("python3-selenium")
    if not missing:
        return
    message = "missing " + ", ".join(missing)
    if os.environ.get("CI") == "true":
        sys.exit("CI cannot skip the browser test: " + message)
    print("skipped: " + message)
    sys.exit(SKIP)


def headless_chromium(work):
    """A WebDriver for a headless Chromium that keeps its profile under `work`
    and asks nothing of the network."""
    from selenium import webdriver
    from selenium.webdriver.chrome.service import Service

    options = webdriver.ChromeOptions()
    options.binary_location = shutil.which("chromium")
    for argument in ("--headless", "--no-sandbox", "--disable-gpu", "--disable-quic",
                     "--no-first-run", "--disable-background-networking",
                     "--disable-component-update", "--disable-sync",
                     "--user-data-dir=" + os.path.join(work, "profile")):
        options.add_argument(argument)
    return webdriver.Chrome(service=Service(shutil.which("chromedriver")), options=options)
