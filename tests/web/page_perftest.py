#!/usr/bin/python3
"""The page's speed in Debian's headless chromium, by hand (not a test): how long it takes to load and be ready,
to decode and fit a 4000 x 3000 JPEG photo, and to build an image once the pictures are there.

usage: page_perftest.py PAGE [RUNS]
"""

import pathlib
import statistics
import sys
import tempfile
import time

from page_test import CONVERT, Page, browser, run

BUILD_SCRIPT = """
const start = performance.now();
document.getElementById('build').click();
return performance.now() - start;
"""


def figures(name, values):
    print(f"{name}: median {statistics.median(values):.0f} ms, from {min(values):.0f} to {max(values):.0f} ms "
          f"({len(values)} runs)")


def main():
    page_path = pathlib.Path(sys.argv[1])
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    with tempfile.TemporaryDirectory(prefix="korandel-page-perf-") as scratch:
        scratch = pathlib.Path(scratch)
        run([CONVERT, "-seed", "5", "-size", "4000x3000", "plasma:", "-quality", "90", "photo.jpg"], scratch)
        run([CONVERT, "-seed", "6", "-size", "400x288", "plasma:", "-depth", "8", "picture.png"], scratch)
        driver = browser(scratch)
        try:
            loads, fits, builds, fitted_builds = [], [], [], []
            for _ in range(runs):
                page = Page(driver, page_path, scratch)
                loads.append(driver.execute_script(
                    "return performance.getEntriesByName('korandel-ready')[0].startTime"))
                builds.append(driver.execute_script(BUILD_SCRIPT))
                start = time.monotonic()
                page.picture(1, scratch / "photo.jpg")
                fits.append((time.monotonic() - start) * 1000)
                page.picture(2, scratch / "picture.png")
                fitted_builds.append(driver.execute_script(BUILD_SCRIPT))
            figures("page loaded and ready, from the start of its navigation", loads)
            figures("a 4000 x 3000 JPEG decoded and fitted, the view redrawn", fits)
            figures("build of two patterns (image, checksums, download)", builds)
            figures("build of a fitted photo and a 400 x 288 PNG", fitted_builds)
        finally:
            driver.quit()


if __name__ == "__main__":
    main()
