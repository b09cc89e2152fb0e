"""The trainee's page in a real browser (headless Chromium) against
korvelan-serve, driven through Chromium's own input (DevTools key, text
and touch events): a French keyboard types what its keys show, Tab leaves
the screen for the buttons and file links, the display fits the window at
a desktop's and a phone's size, and a touch keyboard's text reaches the
program.

Usage: browser_page_test.py KORVELAN_SERVE WORK_DIR
Exit 77 (skipped) when Chromium or its driver cannot start here."""

import os
import shutil
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import serve_harness  # noqa: E402

WAIT_SECONDS = 20
SHIFT = 8  # DevTools' modifier bit for Shift

# The keys a French (AZERTY) keyboard gives for "anna.": each key's
# character, its place (the US key at that place) and its modifiers.
FRENCH_ANNA = [("a", "KeyQ", 0), ("n", "KeyN", 0), ("n", "KeyN", 0), ("a", "KeyQ", 0),
               (".", "Comma", SHIFT)]


def wait_for(driver, condition, what):
    deadline = time.monotonic() + WAIT_SECONDS
    while time.monotonic() < deadline:
        value = driver.execute_script(condition)
        if value:
            return value
        time.sleep(0.02)
    raise AssertionError("timed out waiting for " + what)


def waits(driver):
    return int(driver.execute_script("return document.body.dataset.waits || '0'"))


def wait_taken(driver, before, what):
    wait_for(driver, "return Number(document.body.dataset.waits || 0) > %d" % before,
             "the program to take " + what)


def key(driver, key_name, code, modifiers=0, text=None, virtual=0):
    """A key pressed and let go, as Chromium's input takes it from a
    keyboard: the layout's character in `key`, the place in `code`."""
    down = {"type": "keyDown" if text else "rawKeyDown", "key": key_name, "code": code,
            "modifiers": modifiers, "windowsVirtualKeyCode": virtual}
    if text:
        down["text"] = text
        down["unmodifiedText"] = text
    driver.execute_cdp_cmd("Input.dispatchKeyEvent", down)
    driver.execute_cdp_cmd("Input.dispatchKeyEvent", {
        "type": "keyUp", "key": key_name, "code": code, "modifiers": modifiers,
        "windowsVirtualKeyCode": virtual})


def typed_reply(driver):
    """What follows the report-name prompt on the screen as text."""
    text = driver.execute_script("return document.getElementById('screen-text').textContent")
    for line in text.splitlines():
        marker = "Specify filename to save Output [KORVELAN.OUT] : "
        if marker in line:
            # The window's right border ends the line.
            return line.split(marker, 1)[1].split("\u2502", 1)[0].rstrip()
    return None


def wait_reply(driver, expected, what, failures):
    deadline = time.monotonic() + WAIT_SECONDS
    while time.monotonic() < deadline and typed_reply(driver) != expected:
        time.sleep(0.02)
    reply = typed_reply(driver)
    if reply != expected:
        failures.append("%s: the reply reads %r, not %r" % (what, reply, expected))


def start_session(driver, url):
    """The start page's form (with a name where it asks for one), then the
    program's title screen and the first question."""
    driver.get(url)
    for field in driver.find_elements("css selector", "form[action='/new'] input[name=name]"):
        field.send_keys("Anna")
    driver.find_element("css selector", "form[action='/new'] button").click()
    wait_for(driver, "return document.body.dataset.waits === '1'", "the title screen")
    before = waits(driver)
    key(driver, " ", "Space", text=" ", virtual=32)
    wait_taken(driver, before, "the key on the title screen")


def show(driver, width, height, ratio=1, mobile=False):
    driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride", {
        "width": width, "height": height, "deviceScaleFactor": ratio, "mobile": mobile})
    time.sleep(0.3)


# In the page: the display's box, the canvas that shows it and its pixels.
MEASURE = """
const display = document.getElementById('display');
const drawn = display.dataset.scaling === 'drawn';
const shown = document.getElementById(drawn ? 'view' : 'screen');
const box = shown.getBoundingClientRect();
const style = getComputedStyle(shown);
// Of the pixels not of the screen's commonest colour (the text), the
// share that are of the screen's own colours: a blurred picture has few.
const colours = (canvas) =>
  canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
const own = new Map(), screenData = colours(document.getElementById('screen'));
for (let i = 0; i < screenData.length; i += 4) {
  const c = (screenData[i] << 16) | (screenData[i + 1] << 8) | screenData[i + 2];
  own.set(c, (own.get(c) || 0) + 1);
}
const commonest = [...own.entries()].sort((a, b) => b[1] - a[1])[0][0];
let exact = 0, blended = 0;
const shownData = colours(shown);
for (let i = 0; i < shownData.length; i += 4) {
  const c = (shownData[i] << 16) | (shownData[i + 1] << 8) | shownData[i + 2];
  if (c !== commonest) own.has(c) ? ++exact : ++blended;
}
const mean = (canvas) => {
  const data = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
  let sum = 0;
  for (let i = 0; i < data.length; i += 4) sum += data[i] + data[i + 1] + data[i + 2];
  return sum / (data.length / 4);
};
return {drawn, left: box.left, top: box.top, width: box.width, height: box.height,
        canvasWidth: shown.width, canvasHeight: shown.height, rendering: style.imageRendering,
        pageWidth: document.documentElement.clientWidth, pageHeight: innerHeight,
        ratio: devicePixelRatio, shownMean: mean(shown),
        screenMean: mean(document.getElementById('screen')),
        sharp: exact / Math.max(1, exact + blended),
        screenWidth: document.getElementById('screen').width,
        screenHeight: document.getElementById('screen').height};
"""


def check_fit(driver, failures, width, height, ratio, want):
    """The display at a window size: `want` says what its width must be."""
    show(driver, width, height, ratio, mobile=width < 600)
    m = driver.execute_script(MEASURE)
    where = "at %dx%d (x%s)" % (width, height, ratio)
    if not want(m):
        failures.append("%s the screen is %.1f CSS pixels wide" % (where, m["width"]))
    if m["left"] < -0.5 or m["left"] + m["width"] > m["pageWidth"] + 0.5 or \
            m["top"] + m["height"] > m["pageHeight"] + 0.5:
        failures.append("%s the screen does not fit the window: %s" % (where, m))
    if m["drawn"] and m["canvasWidth"] > m["screenWidth"] and m["sharp"] < 0.5:
        # A plain smoothed scaling keeps under 1% of them.
        failures.append("%s only %.0f%% of the text's pixels keep the screen's colours" % (
            where, 100 * m["sharp"]))
    if m["drawn"]:
        # Drawn by the page: one canvas pixel to each device pixel.
        if abs(m["canvasWidth"] - m["width"] * m["ratio"]) > 1 or \
                abs(m["canvasHeight"] - m["height"] * m["ratio"]) > 1:
            failures.append("%s the drawn canvas is %dx%d for a %.1fx%.1f box" % (
                where, m["canvasWidth"], m["canvasHeight"], m["width"], m["height"]))
    else:
        steps = m["width"] * m["ratio"] / m["screenWidth"]
        if abs(steps - round(steps)) > 1e-6 or m["rendering"] != "pixelated":
            failures.append("%s the screen is scaled %s times, %s" % (where, steps, m["rendering"]))
    # The same picture whichever canvas shows it (smoothing moves a mean little).
    if abs(m["shownMean"] - m["screenMean"]) > 0.05 * max(1.0, m["screenMean"]):
        failures.append("%s the shown picture's mean colour %.2f is not the screen's %.2f" % (
            where, m["shownMean"], m["screenMean"]))
    return m


def check_touch(driver, failures):
    """A touch screen: the Keyboard button brings up a text field, whose
    text becomes keys; the key row's Backspace works and keeps the field's
    focus."""
    driver.execute_cdp_cmd("Emulation.setTouchEmulationEnabled", {"enabled": True,
                                                                   "maxTouchPoints": 5})
    driver.execute_cdp_cmd("Emulation.setEmulatedMedia", {
        "features": [{"name": "pointer", "value": "coarse"}]})
    driver.refresh()
    wait_for(driver, "return document.body.classList.contains('touch')", "the touch page")
    for label in ("Enter", "Bksp", "Esc", "\u2190", "\u2191", "\u2193", "\u2192", "F10"):
        if not driver.execute_script(
                "return Array.from(document.querySelectorAll('#keys button'))"
                ".some(b => b.textContent === arguments[0] && b.offsetWidth > 0)", label):
            failures.append("the touch key row has no %s" % label)
    driver.find_element("id", "keyboard").click()
    if not driver.execute_script("return document.activeElement.id === 'typing'"):
        failures.append("the Keyboard button does not focus a text field")
        return
    driver.execute_cdp_cmd("Input.insertText", {"text": "xyz"})
    wait_reply(driver, "xyz", "text from the touch keyboard", failures)
    # A Backspace in the (emptied) field, then the key row's.
    key(driver, "Backspace", "Backspace", virtual=8)
    wait_reply(driver, "xy", "Backspace in the field", failures)
    driver.execute_script("document.querySelector('#keys button[data-key=\"0e08\"]').click()")
    wait_reply(driver, "x", "the key row's Backspace", failures)
    if not driver.execute_script("return document.activeElement.id === 'typing'"):
        failures.append("the key row's button took the focus from the touch keyboard's field")
    # A word the keyboard composes, and corrects before it is done.
    driver.execute_cdp_cmd("Input.imeSetComposition", {"text": "ab", "selectionStart": 2,
                                                       "selectionEnd": 2})
    wait_reply(driver, "xab", "a composition going on", failures)
    driver.execute_cdp_cmd("Input.imeSetComposition", {"text": "a", "selectionStart": 1,
                                                       "selectionEnd": 1})
    driver.execute_cdp_cmd("Input.insertText", {"text": "ac"})
    wait_reply(driver, "xac", "a composition corrected and committed", failures)
    # Ctrl-U, the program's own, erases the line from the field too.
    key(driver, "u", "KeyU", modifiers=2, virtual=85)
    wait_reply(driver, "", "Ctrl-U in the field", failures)
    driver.execute_cdp_cmd("Emulation.setTouchEmulationEnabled", {"enabled": False})
    driver.execute_cdp_cmd("Emulation.setEmulatedMedia", {"features": []})


def check_french_and_tab(driver, failures):
    """The French keys at the report-name prompt, Enter, then Tab from the
    screen to the file links."""
    driver.refresh()
    wait_for(driver, "return document.body.dataset.waits !== undefined", "the page again")
    if not driver.execute_script("return document.activeElement.id === 'display'"):
        failures.append("the page does not start with the focus on the screen")
    driver.execute_script("document.getElementById('display').focus()")
    for character, code, modifiers in FRENCH_ANNA:
        before = waits(driver)
        key(driver, character, code, modifiers, text=character, virtual=ord(character.upper()))
        wait_taken(driver, before, character)
    wait_reply(driver, "anna.", "a French keyboard's anna.", failures)
    key(driver, "Enter", "Enter", text="\r", virtual=13)
    wait_for(driver, "return Array.from(document.querySelectorAll('#files a'))"
             ".some(a => a.textContent.includes('anna.out'))", "anna.out in the files")
    # From here on the key words sent are caught at the socket, and passed on.
    driver.execute_script("""
      window.sentWords = [];
      const send = WebSocket.prototype.send;
      WebSocket.prototype.send = function (data) {
        const bytes = new Uint8Array(data);
        window.sentWords.push(bytes[0] | (bytes[1] << 8));
        return send.call(this, data);
      };""")
    reached = None
    for _ in range(60):
        key(driver, "Tab", "Tab", virtual=9)
        reached = driver.execute_script(
            "const a = document.activeElement; return a.matches('#files a') ? a.textContent : ''")
        if reached:
            break
    if not reached:
        failures.append("Tab never reaches a file link")
    if driver.execute_script("return document.activeElement.id") == "display":
        failures.append("the focus is back on the screen")
    # Away from the screen the keys are the page's: a letter, Esc.
    key(driver, "q", "KeyA", text="q", virtual=81)
    key(driver, "Escape", "Escape", virtual=27)
    sent = driver.execute_script("return window.sentWords")
    if sent:
        failures.append("with the focus away from the screen, the page sent %s" % [
            hex(w) for w in sent])
    # Shift-Tab goes back the same way: out of the screen's column, to the
    # screen itself at last.
    for _ in range(60):
        if driver.execute_script("return document.activeElement.id === 'display'"):
            break
        key(driver, "Tab", "Tab", modifiers=SHIFT, virtual=9)
    if not driver.execute_script("return document.activeElement.id === 'display'"):
        failures.append("Shift-Tab does not lead back to the screen")
    note = driver.execute_script(
        "return Array.from(document.querySelectorAll('#focus-note span'))"
        ".filter(s => s.offsetWidth > 0 && getComputedStyle(s).visibility === 'visible')"
        ".map(s => s.textContent).join(' ')")
    if "Keys go to the program" not in note:
        failures.append("with the focus on the screen, the page says: %r" % note)


def main():
    serve_binary, work = sys.argv[1:3]
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    driver, why = serve_harness.start_browser(1400, 1000)
    if driver is None:
        print("SKIPPED: " + why)
        return serve_harness.SKIP
    failures = []
    try:
        with serve_harness.Server(serve_binary, os.path.join(work, "data")) as server:
            driver.set_script_timeout(WAIT_SECONDS)
            start_session(driver, server.url)
            check_touch(driver, failures)
            check_french_and_tab(driver, failures)
            sizes = []
            for width, height, ratio, want in (
                    (1920, 1080, 1, lambda m: m["width"] >= 1200),
                    (1280, 1024, 1, lambda m: m["width"] >= 900),
                    # Room for the text screen twice: whole steps.
                    (1604, 976, 1, lambda m: m["width"] == 1280 and not m["drawn"]),
                    (800, 600, 1.25, lambda m: m["width"] >= 500),
                    (390, 844, 3, lambda m: abs(m["width"] - m["pageWidth"]) <= 1),
                    (390, 844, 1, lambda m: abs(m["width"] - m["pageWidth"]) <= 1)):
                m = check_fit(driver, failures, width, height, ratio, want)
                sizes.append("%dx%d: %.0f %s" % (width, height, m["width"],
                                                  "drawn" if m["drawn"] else "whole steps"))
            driver.execute_cdp_cmd("Emulation.clearDeviceMetricsOverride", {})
    finally:
        driver.quit()
    for failure in failures:
        print("FAILED: " + failure)
    if not failures:
        print("a French anna. types anna., Tab reaches the files, the touch field types; "
              "the screen's width " + ", ".join(sizes))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
