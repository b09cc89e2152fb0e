"""What the browser tests and the load benchmark share: starting
korvelan-serve on the loopback address in a scratch directory, a
headless run of the same keys, and headless Chromium."""

import os
import re
import select
import shutil
import signal
import subprocess
import time

SKIP = 77  # ctest's SKIP_RETURN_CODE for these tests


class Server:
    """korvelan-serve on 127.0.0.1 with a port the kernel picks; stopped
    (SIGTERM, then SIGKILL) when the test leaves the `with`."""

    def __init__(self, binary, data_dir, *extra):
        self.data_dir = data_dir
        self.process = subprocess.Popen(
            [binary, "--listen", "127.0.0.1:0", "--data", data_dir, *extra],
            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        self.port = None
        deadline = time.monotonic() + 10
        line = b""
        while time.monotonic() < deadline and self.port is None:
            ready, _, _ = select.select([self.process.stderr], [], [], 0.5)
            if not ready:
                if self.process.poll() is not None:
                    break
                continue
            byte = os.read(self.process.stderr.fileno(), 1)
            if not byte:
                break
            line += byte
            if byte == b"\n":
                found = re.search(rb"http://127\.0\.0\.1:(\d+)/", line)
                if found:
                    self.port = int(found.group(1))
                line = b""
        if self.port is None:
            self.stop()
            raise RuntimeError("korvelan-serve did not start: " + line.decode(errors="replace"))
        self.url = "http://127.0.0.1:%d/" % self.port
        # The teacher's address follows the trainees'.
        self.teacher_url = None
        deadline = time.monotonic() + 5
        line = b""
        while time.monotonic() < deadline and self.teacher_url is None:
            ready, _, _ = select.select([self.process.stderr], [], [], 0.5)
            if not ready:
                continue
            byte = os.read(self.process.stderr.fileno(), 1)
            if not byte:
                break
            line += byte
            if byte == b"\n":
                found = re.search(rb"(http://127\.0\.0\.1:\d+/teacher\?key=\S+)", line)
                if found:
                    self.teacher_url = found.group(1).decode()
                line = b""

    def stop(self, timeout=15):
        """SIGTERM; the status it ended with (negative: by a signal)."""
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
            try:
                self.process.wait(timeout)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        return self.process.returncode

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.stop()


class HeadlessRun:
    """korvelan --headless with `keys` (key-script syntax) in `directory`,
    started at once and left to run beside the browser (under the
    sanitizers it takes seconds); killed when the test leaves the `with`
    before it has ended."""

    def __init__(self, korvelan, directory, keys):
        os.makedirs(directory, exist_ok=True)
        self.directory = directory
        self.process = subprocess.Popen(
            [korvelan, "--headless", "--screen-text", "last-screen.txt", "--keys", keys],
            cwd=directory, stdout=subprocess.DEVNULL)

    def finish(self, timeout=30):
        """Waits for the run to end well; the screen text it ended on."""
        status = self.process.wait(timeout)
        if status != 0:
            raise subprocess.CalledProcessError(status, self.process.args)
        with open(os.path.join(self.directory, "last-screen.txt"), encoding="utf-8") as f:
            return f.read()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()


def without_dates(text):
    """A report with its time stamps cut out."""
    return re.sub(r"Date/Time Stamp : .*", "Date/Time Stamp : -", text)


def start_browser(width, height, profile=None):
    """Headless Chromium through its driver with a window of that size (and
    its own browser profile in the directory `profile`, where given: its
    own cookies); (driver, None), or (None, why) where it cannot start here."""
    try:
        from selenium import webdriver
        from selenium.webdriver.chrome.options import Options
        from selenium.webdriver.chrome.service import Service
    except ImportError as e:
        return None, "python3-selenium is not installed (%s)" % e
    chromium = shutil.which("chromium")
    driver_path = shutil.which("chromedriver")
    if chromium is None or driver_path is None:
        return None, "chromium or chromium-driver is not installed"
    options = Options()
    options.binary_location = chromium
    for flag in ("--headless=new", "--disable-gpu", "--no-first-run",
                 "--disable-background-networking", "--disable-component-update",
                 "--disable-sync", "--window-size=%d,%d" % (width, height)):
        options.add_argument(flag)
    # Chromium's sandbox refuses to run as root; only then is it turned off.
    if os.geteuid() == 0:
        options.add_argument("--no-sandbox")
    if profile is not None:
        options.add_argument("--user-data-dir=" + profile)
    try:
        return webdriver.Chrome(service=Service(driver_path), options=options), None
    except Exception as e:  # the driver says why in its own words
        return None, "Chromium cannot start here: %s" % str(e).splitlines()[0]
