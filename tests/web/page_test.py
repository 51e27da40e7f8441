#!/usr/bin/python3
"""The page in a real browser: Debian's chromium, headless, driven by chromium-driver through selenium.

usage: page_test.py PAGE KORANDEL [--screenshot PNG]

Loads the page from its file, gives it pictures through its file inputs, builds, and compares each image it
downloads with the one the command line makes of the same files; lists a read-back's differences and anomalies as
verify and decode list them; refuses a broken picture and a read-back of the wrong size. With --screenshot, writes
the page with its television's view there. Every wait has a limit; prints one line per case and ends with status 1
on the first failure.
"""

import argparse
import pathlib
import subprocess
import sys
import tempfile
import time

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys
from selenium.webdriver.support.ui import Select, WebDriverWait

WAIT_SECONDS = 30
TOOL_SECONDS = 60
CONVERT = "/usr/bin/convert"


def run(arguments, cwd, expected_statuses=(0,)):
    """Runs a program with a time limit; its standard output."""
    done = subprocess.run(arguments, cwd=cwd, capture_output=True, timeout=TOOL_SECONDS, check=False)
    if done.returncode not in expected_statuses:
        raise AssertionError(f"{arguments}: status {done.returncode}: {done.stderr.decode(errors='replace')}")
    return done.stdout.decode()


def make_sources(directory):
    """The pictures the cases give the page, drawn by ImageMagick: two varied 400 x 288 pictures (a PNG and a
    24-bit BMP), a 4:3 PNG to be fitted (large enough for the page's memory to grow), a JPEG photo to be fitted
    (less than twice the area it fills, which korandel decodes at its full size as the browser does), and a PNG
    that is no picture."""
    convert = lambda *arguments: run([CONVERT, *arguments], directory)
    convert("-seed", "11", "-size", "400x288", "plasma:", "-depth", "8", "first.png")
    convert("-seed", "12", "-size", "400x288", "plasma:green-magenta", "-type", "TrueColor", "BMP3:second.bmp")
    convert("-seed", "13", "-size", "2400x1800", "plasma:red-blue", "-depth", "8", "wide.png")
    convert("-seed", "14", "-size", "600x800", "plasma:", "-quality", "90", "photo.jpg")
    (directory / "broken.png").write_bytes(b"\x89PNG\r\n\x1a\nnot a picture")


def browser(downloads):
    options = webdriver.ChromeOptions()
    options.binary_location = "/usr/bin/chromium"
    for argument in ["--headless=new", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
                     "--disable-background-networking", "--disable-component-update", "--disable-sync",
                     "--user-data-dir=" + tempfile.mkdtemp(prefix="korandel-chromium-"), "--window-size=1400,1000",
                     "--lang=fr", "--hide-scrollbars"]:
        options.add_argument(argument)
    options.add_experimental_option("prefs", {"download.default_directory": str(downloads),
                                              "download.prompt_for_download": False})
    driver = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)
    driver.set_page_load_timeout(WAIT_SECONDS)
    driver.set_script_timeout(WAIT_SECONDS)
    return driver


class Page:
    """The page loaded in `driver`, and what a user does on it."""

    def __init__(self, driver, page, downloads):
        self.driver, self.downloads = driver, downloads
        driver.get(page.resolve().as_uri())
        self.wait(lambda d: d.execute_script("return document.body.dataset.ready === 'true'"))

    def wait(self, condition):
        return WebDriverWait(self.driver, WAIT_SECONDS, poll_frequency=0.05).until(condition)

    def element(self, selector):
        return self.driver.find_element(By.CSS_SELECTOR, selector)

    def text(self, selector):
        return self.element(selector).get_attribute("textContent")

    def choose_file(self, selector, path):
        self.element(selector).send_keys(str(path))

    def updates(self):
        return int(self.driver.execute_script("return document.body.dataset.updates"))

    def picture(self, slot, source):
        """Gives picture `slot` (1 or 2) a file, a pattern by its name, or a pattern and the caption typed for it,
        and waits until each is taken."""
        before = self.updates()
        if isinstance(source, pathlib.Path):
            self.choose_file(f"#file-{slot}", source)
            self.wait(lambda d: self.updates() > before)
            return
        pattern, caption = source if isinstance(source, tuple) else (source, None)
        select = Select(self.element(f"#pattern-{slot}"))
        if select.first_selected_option.get_attribute("value") != pattern:  # choosing it again changes nothing
            select.select_by_value(pattern)
            self.wait(lambda d: self.updates() > before)
        if caption is not None:
            field = self.element(f"#caption-{slot}")
            field.clear()
            before = self.updates()
            field.send_keys(caption)
            self.wait(lambda d: self.updates() > before)

    def fit_options(self, shape, dither, square_pixels):
        """Chooses the fit's options by their command-line spelling ("" for the default shape)."""
        Select(self.element("#shape")).select_by_visible_text(
            next(o.text for o in Select(self.element("#shape")).options if o.text.endswith(f"({shape})") or
                 (not shape and "(" not in o.text)))
        Select(self.element("#dither")).select_by_visible_text(
            next(o.text for o in Select(self.element("#dither")).options if o.text.startswith(dither + " :")))
        if self.element("#square-pixels").is_selected() != square_pixels:
            self.element("#square-pixels").click()

    def build(self, name):
        """Builds under `name` and returns the downloaded bytes, or None when the page downloads nothing."""
        field = self.element("#image-name")
        field.clear()
        field.send_keys(name)
        self.element("#build").click()
        if self.text("#build-problem"):
            time.sleep(0.5)  # a download, wrongly started, would show by then: none is expected
            return None
        target = self.downloads / name
        self.wait(lambda d: target.exists() and not (self.downloads / (name + ".crdownload")).exists())
        return target.read_bytes()


def build_cases(page, sources, work, korandel):
    """Pictures given to the page and to the command line: the page's download must be the command's image."""
    out = work / "expected.bin"
    cases = [
        # what the case gives, the page's two sources, its fit options (shape, dither, square pixels) or None,
        # and the commands that make the same image (the last one into `out`)
        ("two pictures taken as they are", (sources / "first.png", sources / "second.bmp"), None,
         [["build", sources / "first.png", sources / "second.bmp", out]]),
        ("two patterns, the card with a caption", (("card", "F6ABC  JO10 é"), "checkerboard"), None,
         [["pattern", "card", "card.bmp", "--text", "F6ABC  JO10 é"], ["pattern", "checkerboard", "checkerboard.bmp"],
          ["build", "card.bmp", "checkerboard.bmp", out]]),
        ("a PNG fitted beside a picture taken as it is", (sources / "wide.png", sources / "first.png"),
         ("", "diffusion", False),
         [["fit", sources / "wide.png", "wide.bmp"], ["build", "wide.bmp", sources / "first.png", out]]),
        ("a JPEG photo and a PNG fitted, cropped, ordered, square pixels",
         (sources / "photo.jpg", sources / "wide.png"),
         ("--crop", "ordered", True),
         [["build", "--fit", "--crop", "--dither", "ordered", "--square-pixels", sources / "photo.jpg",
           sources / "wide.png", out]]),
    ]
    for number, (name, page_sources, fit, commands) in enumerate(cases):
        if fit:
            page.fit_options(*fit)
        for slot, source in enumerate(page_sources, 1):
            page.picture(slot, source)
        downloaded = page.build(f"CASE{number}.BIN")
        for command in commands:
            said = run([korandel, *command], work)
        if downloaded != out.read_bytes():
            raise AssertionError(f"{name}: the page's image differs from korandel's")
        checksums = said.split(" : ", 1)[1].rstrip("\n")
        if page.text("#checksums") != f"CASE{number}.BIN : {checksums}":
            raise AssertionError(f"{name}: checksums {page.text('#checksums')!r}, korandel: {said!r}")
        print(f"ok: {name}")
    page.fit_options("", "diffusion", False)


def readback_cases(page, sources, work, korandel):
    """A read-back with two bytes changed: verify's and decode's reports as the command line gives them."""
    page.picture(1, sources / "first.png")
    page.picture(2, sources / "second.bmp")
    image = bytearray(page.build("GOOD.BIN"))
    image[0] ^= 0x80  # a sync byte
    image[0x10A64] ^= 0x21  # a picture byte: picture 1 red, picture 2 green
    readback = work / "readback.bin"
    readback.write_bytes(bytes(image))
    page.choose_file("#readback", readback)
    page.wait(lambda d: page.element("#tv-readback").is_enabled())
    for button, command in [("#verify", ["verify", sources / "first.png", sources / "second.bmp", "readback.bin"]),
                            ("#decode", ["decode", "readback.bin", "one.bmp", "two.bmp"])]:
        page.element(button).click()
        expected = run([korandel, *command], work, expected_statuses=(1,))
        if page.text("#report") != expected:
            raise AssertionError(f"{command[0]}: the page says {page.text('#report')!r}, korandel {expected!r}")
        print(f"ok: a read-back's report as {command[0]} gives it")


# Whether picture 1 shows all black.
BLACK_PICTURE_SCRIPT = """
const canvas = document.querySelector('#slots fieldset:nth-child(1) .carried');
const pixels = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
return pixels.every((value, i) => i % 4 === 3 || value === 0);
"""


def refusal_cases(page, sources, work):
    """What the page refuses: each shows its message and a black picture, and downloads nothing."""
    short = work / "short.bin"
    short.write_bytes(bytes(1000))
    page.choose_file("#readback", short)
    page.wait(lambda d: page.text("#readback-problem"))
    if page.text("#readback-problem") != "short.bin : 1000 octets, 524288 attendus":
        raise AssertionError(f"short read-back: {page.text('#readback-problem')!r}")
    print("ok: a read-back of the wrong size")
    before = set(page.downloads.iterdir())
    for name, source, message in [
        ("a broken picture", sources / "broken.png", "broken.png : image illisible"),
        ("a caption with a character that code page 850 lacks", ("card", "100 €"),
         "légende : un caractère que la page de code 850 n'a pas"),
        ("a caption too long for the card", ("card", "X" * 60), "légende : 60 caractères, la mire en montre au plus"),
    ]:
        page.picture(1, source)
        problem = page.text("#slots fieldset:nth-child(1) .problem")
        if not problem.startswith(message):
            raise AssertionError(f"{name}: {problem!r}")
        if not page.driver.execute_script(BLACK_PICTURE_SCRIPT):
            raise AssertionError(f"{name}: the picture before it is still shown")
        if page.build("REFUSED.BIN") is not None or set(page.downloads.iterdir()) != before:
            raise AssertionError(f"{name}: something was downloaded")
        print(f"ok: {name}, nothing downloaded")


# Every control a keyboard can reach (a radio group once, by its checked button; nothing hidden), and its name as a
# screen reader reads it: its label's text, or what aria-label or aria-labelledby give.
CONTROLS_SCRIPT = """
const named = (e) => (e.labels && e.labels.length ? [...e.labels].map((l) => l.textContent).join(' ') : '') ||
  e.getAttribute('aria-label') ||
  (e.getAttribute('aria-labelledby') || '').split(' ')
    .map((id) => document.getElementById(id)?.textContent || '').join('') ||
  (e.tagName === 'BUTTON' ? e.textContent : '');
return [...document.querySelectorAll('input, select, button, [tabindex]')]
  .filter((e) => !e.disabled && !e.closest('[hidden]') && (e.type !== 'radio' || e.checked))
  .map((e) => [e.id || e.name + '=' + e.value, named(e).trim()]);
"""


def keyboard_case(page):
    """Tab alone goes through every control, in the page's order, and every control has a name."""
    controls = page.driver.execute_script(CONTROLS_SCRIPT)
    unnamed = [control for control, name in controls if not name]
    if unnamed:
        raise AssertionError(f"controls without a name: {unnamed}")
    page.element("h1").click()  # the keyboard starts from the top
    reached = []
    for _ in range(len(controls)):
        ActionChains(page.driver).send_keys(Keys.TAB).perform()
        reached.append(page.driver.execute_script(
            "const e = document.activeElement; return e.id || e.name + '=' + e.value"))
    if reached != [control for control, _ in controls]:
        raise AssertionError(f"Tab reaches {reached}, the page holds {[control for control, _ in controls]}")
    print(f"ok: the keyboard reaches all {len(controls)} controls, each named")


def screenshot(page, sources, work, path):
    """The page as a user leaves it: the card with a caption and a fitted PNG built, a read-back verified, the view
    showing the safe areas; the whole page at once, however long it is."""
    page.driver.refresh()
    page.wait(lambda d: d.execute_script("return document.body.dataset.ready === 'true'"))
    page.picture(1, ("card", "F6ABC  JO10"))
    page.picture(2, sources / "wide.png")
    image = bytearray(page.build("EPROM.BIN"))
    image[0x10A64] ^= 0x21
    image[0x20000] ^= 0x04
    (work / "EPROM-LU.BIN").write_bytes(bytes(image))
    page.choose_file("#readback", work / "EPROM-LU.BIN")
    page.wait(lambda d: page.element("#tv-readback").is_enabled())
    page.element("#verify").click()
    page.element("input[name=tv-source][value='0']").click()
    page.element("#safe-areas").click()
    for _ in range(2):  # the window's frame takes some of its height: once more with what was left out
        height = page.driver.execute_script("return document.documentElement.scrollHeight")
        inner = page.driver.execute_script("return window.innerHeight")
        page.driver.set_window_size(1400, page.driver.get_window_size()["height"] + height - inner)
    page.driver.execute_script("window.scrollTo(0, 0)")
    page.driver.save_screenshot(str(path))
    print(f"screenshot: {path}")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("page", type=pathlib.Path)
    parser.add_argument("korandel", type=pathlib.Path)
    parser.add_argument("--screenshot", type=pathlib.Path)
    arguments = parser.parse_args()
    with tempfile.TemporaryDirectory(prefix="korandel-page-") as scratch:
        scratch = pathlib.Path(scratch)
        sources, work, downloads = scratch / "sources", scratch / "work", scratch / "downloads"
        for directory in (sources, work, downloads):
            directory.mkdir()
        make_sources(sources)
        driver = browser(downloads)
        try:
            page = Page(driver, arguments.page, downloads)
            korandel = arguments.korandel.resolve()
            build_cases(page, sources, work, korandel)
            readback_cases(page, sources, work, korandel)
            refusal_cases(page, sources, work)
            keyboard_case(page)
            if arguments.screenshot:
                screenshot(page, sources, work, arguments.screenshot.resolve())
            errors = [entry for entry in driver.get_log("browser") if entry["level"] == "SEVERE"]
            if errors:
                raise AssertionError(f"the page's console: {errors}")
        except AssertionError as failure:
            print(f"FAILED: {failure}", file=sys.stderr)
            return 1
        finally:
            driver.quit()
    return 0


if __name__ == "__main__":
    sys.exit(main())
