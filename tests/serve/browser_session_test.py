"""A whole session typed in a real browser (headless Chromium) against
korvelan-serve, checked against the same keys run headless: every screen
pixel for pixel, the last screen's text, the report (time stamps aside),
and one PDF per printer job; then the key words the page makes of key
events with modifiers.

Usage: browser_session_test.py KORVELAN_SERVE KORVELAN WORK_DIR
Exit 77 (skipped) when Chromium or its driver cannot start here."""

import base64
import os
import shutil
import signal
import sys
import time
import urllib.request

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import serve_harness  # noqa: E402

# The session: the title, the dialogue with its defaults and seed 7, help,
# a run of 60 lots, results, histograms, the three charts with one dump on
# each (PCL, IBM graphics, Epson), the rate statistics, exit.  "*" marks a
# screen to compare: F12 there, in the browser and headless alike.
SESSION = ([" "] + ["{Enter}"] * 9 + ["7", "{Enter}", " ", "*", "h", "*", " ",
           "s", "6", "0", "{Enter}", "*", "k", "*", "k", "k", "k", "*", "k", "*",
           "L", "*", "G", "*", "E", "*", "k", "*", "x"])

KEY_WAIT_SECONDS = 20


def wait_for(driver, condition, what):
    deadline = time.monotonic() + KEY_WAIT_SECONDS
    while time.monotonic() < deadline:
        value = driver.execute_script(condition)
        if value:
            return value
        time.sleep(0.01)
    raise AssertionError("timed out waiting for " + what)


def console(driver):
    """What the page has said on the browser's console since last asked:
    its own warnings start with "korvelan:" (a section it could not take),
    the browser's errors say why a module did not load."""
    return [entry["message"] for entry in driver.get_log("browser")
            if entry["level"] in ("WARNING", "SEVERE")]


def start_as(driver, url, name):
    """The start page at `url`: types the trainee's name, presses its button
    and waits for the session's title screen."""
    driver.get(url)
    driver.find_element("css selector", "input[name=name]").send_keys(name)
    driver.find_element("css selector", "form[action='/new'] button").click()
    try:
        wait_for(driver, "return document.body.dataset.waits === '1'", "the title screen")
    except AssertionError as e:
        raise AssertionError("%s; the browser said: %s" % (e, console(driver)))


def waits(driver):
    return int(driver.execute_script("return document.body.dataset.waits || '0'"))


def files(driver):
    return driver.execute_script(
        "return Array.from(document.querySelectorAll('#files a')).map(a => a.textContent)")


def press(driver, token):
    """A key as a person presses it: keydown with its key position."""
    from selenium.webdriver.common.action_chains import ActionChains
    from selenium.webdriver.common.keys import Keys
    named = {"{Enter}": Keys.ENTER, "{F12}": Keys.F12}
    ActionChains(driver).send_keys(named.get(token, token)).perform()


def type_key(driver, token):
    """Types one key and waits until the program waits for the next."""
    before = waits(driver)
    press(driver, token)
    if token == "x":
        wait_for(driver, "return document.body.dataset.ended === '1'", "the end of the session")
        return
    wait_for(driver, "return Number(document.body.dataset.waits || 0) > %d" % before,
             "the program to take %r" % token)


# In the page: the canvas as a PNG (lossless), as base64.
CANVAS = "return document.getElementById('screen').toDataURL('image/png').split(',')[1]"

# In the page: two PNGs given as base64 (the canvas's, the headless run's),
# pixel by pixel.
COMPARE = """
const [canvasPng, png, done] = arguments;
const decode = text => createImageBitmap(
    new Blob([Uint8Array.from(atob(text), c => c.charCodeAt(0))], {type: 'image/png'}));
const pixels = bitmap => {
  const context = new OffscreenCanvas(bitmap.width, bitmap.height).getContext('2d');
  context.drawImage(bitmap, 0, 0);
  return context.getImageData(0, 0, bitmap.width, bitmap.height).data;
};
Promise.all([decode(canvasPng), decode(png)]).then(([canvas, bitmap]) => {
  if (bitmap.width !== canvas.width || bitmap.height !== canvas.height) {
    done('size ' + canvas.width + 'x' + canvas.height + ', the PNG ' + bitmap.width + 'x' +
         bitmap.height);
    return;
  }
  const mine = pixels(canvas), theirs = pixels(bitmap);
  for (let i = 0; i < mine.length; i += 4)
    if (mine[i] !== theirs[i] || mine[i + 1] !== theirs[i + 1] || mine[i + 2] !== theirs[i + 2]) {
      const p = i / 4;
      done('pixel (' + (p % canvas.width) + ',' + Math.floor(p / canvas.width) + ')');
      return;
    }
  done('');
}, e => done('a PNG does not decode: ' + e));
"""


# Key events as a browser gives them, and the key words of a PC keyboard
# the page sends for them; None: the key is the browser's.
KEYS = [
    # name, code, key, modifiers, word
    ("a", "KeyA", "a", "", 0x1E61),
    ("Shift-A", "KeyA", "A", "shift", 0x1E41),
    ("Shift-2 is @", "Digit2", "@", "shift", 0x0340),
    ("a French keyboard's a key, the US Q", "KeyQ", "a", "", 0x1E61),
    ("a French keyboard's full stop, Shift and the US comma", "Comma", ".", "shift", 0x342E),
    ("Ctrl-C", "KeyC", "c", "ctrl", 0x2E03),
    ("Enter", "Enter", "Enter", "", 0x1C0D),
    ("Esc", "Escape", "Escape", "", 0x011B),
    ("Backspace", "Backspace", "Backspace", "", 0x0E08),
    ("F10", "F10", "F10", "", 0x4400),
    ("Up", "ArrowUp", "ArrowUp", "", 0x4800),
    ("Ctrl-Break", "Pause", "Cancel", "ctrl", 0x0000),
    ("keypad 5 with Num Lock", "Numpad5", "5", "", 0x4C35),
    ("keypad 8 without Num Lock", "Numpad8", "ArrowUp", "", 0x4800),
    ("Tab", "Tab", "Tab", "", None),
    ("Ctrl-R", "KeyR", "r", "ctrl", None),
    ("F5", "F5", "F5", "", None),
    ("Alt-X", "KeyX", "x", "alt", None),
    ("Shift alone", "ShiftLeft", "Shift", "shift", None),
]

# In the page: the key words a keydown sends, caught at the socket.
KEY_WORDS = """
const [code, key, modifiers] = arguments;
window.sentWords = [];
WebSocket.prototype.send = function (data) {
  const bytes = new Uint8Array(data);
  window.sentWords.push(bytes[0] | (bytes[1] << 8));
};
const event = new KeyboardEvent('keydown', {code: code, key: key, bubbles: true, cancelable: true,
  shiftKey: modifiers.includes('shift'), ctrlKey: modifiers.includes('ctrl'),
  altKey: modifiers.includes('alt')});
document.getElementById('screen').dispatchEvent(event);
return [window.sentWords, event.defaultPrevented];
"""


def check_keys(driver, failures):
    """Each key sends its word and keeps the browser from acting on it, or
    sends nothing and is left to the browser."""
    for name, code, key, modifiers, word in KEYS:
        sent, prevented = driver.execute_script(KEY_WORDS, code, key, modifiers)
        expected = [] if word is None else [word]
        if sent != expected:
            failures.append("key %s sends %s, not %s" % (
                name, [hex(w) for w in sent], [hex(w) for w in expected]))
        if prevented != (word is not None):
            failures.append("key %s is %s the browser" % (
                name, "kept from" if prevented else "left to"))


def session_processes(server):
    """The server's children (its sessions' processes)."""
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % entry) as f:
                fields = f.read().rsplit(")", 1)[1].split()
        except OSError:
            continue
        if int(fields[1]) == server.process.pid and fields[0] != "Z":
            found.append(int(entry))
    return found


def check_crash_and_new_session(driver, server, failures):
    """The ended session's page starts a new one; that one killed outright
    says so on its page, and offers a new one again."""
    driver.find_element("css selector", "#status button").click()
    wait_for(driver, "return document.body.dataset.waits === '1' && "
             "!document.body.dataset.ended", "the new session's title screen")
    processes = session_processes(server)
    if len(processes) != 1:
        failures.append("%d session processes, not 1" % len(processes))
        return
    os.kill(processes[0], signal.SIGKILL)
    wait_for(driver, "return document.body.dataset.ended === '1'", "the page to see the end")
    status = driver.execute_script("return document.getElementById('status').textContent")
    if "ended unexpectedly (signal 9" not in status:
        failures.append("the page of a killed session says: " + status)
    if not driver.find_elements("css selector", "#status button"):
        failures.append("the page of a killed session offers no new session")


def main():
    serve_binary, korvelan, work = sys.argv[1:4]
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    driver, why = serve_harness.start_browser(1400, 1100)
    if driver is None:
        print("SKIPPED: " + why)
        return serve_harness.SKIP
    failures = []
    script = "".join("{F12}" if t == "*" else t for t in SESSION)
    headless_dir = os.path.join(work, "headless")
    # The same keys headless, meanwhile: its screens are compared with the
    # browser's at the end.
    try:
        with serve_harness.HeadlessRun(korvelan, headless_dir, script) as headless, \
                serve_harness.Server(serve_binary, os.path.join(work, "data")) as server:
            driver.set_script_timeout(KEY_WAIT_SECONDS)
            # Fetching the page starts nothing; its button does, with a name.
            start_as(driver, server.url, "Anna")
            # The key table first, with the socket's sending caught; then the
            # page again, which takes up the same session where it is.
            check_keys(driver, failures)
            driver.refresh()
            wait_for(driver, "return document.body.dataset.waits === '1'", "the session again")
            screens = []  # the canvas at each "*"
            for token in SESSION:
                if token != "*":
                    type_key(driver, token)
                    continue
                screens.append(driver.execute_script(CANVAS))
                name = "korvelan-%03d.png" % len(screens)
                # F12 in the page: the session saves the same screenshot.
                press(driver, "{F12}")
                wait_for(driver, "return Array.from(document.querySelectorAll('#files a'))"
                         ".some(a => a.textContent === '%s')" % name, name + " in the files")
            shots = len(screens)

            headless_text = headless.finish()
            for shot, canvas in enumerate(screens, 1):
                name = "korvelan-%03d.png" % shot
                with open(os.path.join(headless_dir, name), "rb") as f:
                    png = base64.b64encode(f.read()).decode()
                difference = driver.execute_async_script(COMPARE, canvas, png)
                if difference:
                    failures.append("screen %d differs from headless %s: %s" %
                                    (shot, name, difference))
            text = driver.execute_script(
                "return document.getElementById('screen-text').textContent")
            if text != headless_text:
                failures.append("the last screen's text differs from --screen-text")

            wait_for(driver, "return Array.from(document.querySelectorAll('#files a'))"
                     ".filter(a => /^chart\\d-\\w+\\.pdf$/.test(a.textContent)).length === 3",
                     "three printed jobs as PDF")
            # The printer's raw bytes apart from the files a trainee wants.
            raw = driver.execute_script(
                "return Array.from(document.querySelectorAll('#files a')).filter("
                "a => a.textContent === 'lpt1.prn').map(a => a.closest('ul').previousElementSibling"
                ".textContent)")
            if raw != ["raw printer bytes"]:
                failures.append("lpt1.prn is listed under %s, not one \"raw printer bytes\"" % raw)
            cookie = "; ".join("%s=%s" % (c["name"], c["value"]) for c in driver.get_cookies())

            def fetch(name):
                request = urllib.request.Request(server.url + "files/" + name,
                                                 headers={"Cookie": cookie})
                with urllib.request.urlopen(request, timeout=10) as answer:
                    return answer.read()

            with open(os.path.join(headless_dir, "KORVELAN.out"), encoding="latin-1") as f:
                headless_report = f.read()
            report = fetch("KORVELAN.out").decode("latin-1")
            if serve_harness.without_dates(report) != serve_harness.without_dates(headless_report):
                failures.append("the downloaded report differs from the headless run's")
            # Named by chart and printer, and titled so.
            for name in ("chart1-laser", "chart2-ibm", "chart3-epson"):
                pdf = fetch(name + ".pdf")
                if not pdf.startswith(b"%PDF"):
                    failures.append(name + ".pdf is not a PDF")
                elif ("/Title (%s)" % name).encode() not in pdf:
                    failures.append(name + ".pdf does not have its name for a title")
            for shot in range(1, shots + 1):
                name = "korvelan-%03d.png" % shot
                with open(os.path.join(headless_dir, name), "rb") as f:
                    if fetch(name) != f.read():
                        failures.append(name + " of the session differs from the headless one")
            said = [line for line in console(driver) if "korvelan:" in line]
            if said:
                failures.append("the page could not take all the server sent: %s" % said)
            check_crash_and_new_session(driver, server, failures)
            status = server.stop()
            if status != -15:
                failures.append("the server ended with %s after SIGTERM, not by SIGTERM" % status)
    finally:
        driver.quit()
    for failure in failures:
        print("FAILED: " + failure)
    if not failures:
        print("the browser session matches the headless run: %d screens, the screen text, "
              "the report and three printed jobs; %d keys give their key words" %
              (shots, len(KEYS)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
