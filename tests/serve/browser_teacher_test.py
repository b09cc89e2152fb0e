"""The teacher's page in a real browser (headless Chromium) beside a
trainee's in another browser profile: the teacher's key becomes a cookie
and leaves the address, the trainee's session shows in the teacher's table
within 2 seconds, the watch page's canvas equals the trainee's pixel for
pixel, the thumbnail draws, the trainee's run shows in the runs table and
the chart, and the teacher's End button ends the session on the trainee's
page.

Usage: browser_teacher_test.py KORVELAN_SERVE WORK_DIR
Exit 77 (skipped) when Chromium or its driver cannot start here."""

import base64
import os
import shutil
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import serve_harness  # noqa: E402

WAIT_SECONDS = 20
ROW_SECONDS = 2


def start_browser(profile):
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
    for flag in ("--headless=new", "--no-sandbox", "--disable-gpu", "--no-first-run",
                 "--disable-background-networking", "--disable-component-update",
                 "--disable-sync", "--window-size=1400,1100", "--user-data-dir=" + profile):
        options.add_argument(flag)
    try:
        return webdriver.Chrome(service=Service(driver_path), options=options), None
    except Exception as e:  # the driver says why in its own words
        return None, "Chromium cannot start here: %s" % str(e).splitlines()[0]


def wait_for(driver, condition, what, seconds=WAIT_SECONDS, *args):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        value = driver.execute_script(condition, *args)
        if value:
            return value
        time.sleep(0.02)
    raise AssertionError("timed out waiting for " + what)


# The canvas#screen against a PNG given as base64, pixel by pixel.
COMPARE = """
const [png, done] = arguments;
const bytes = Uint8Array.from(atob(png), c => c.charCodeAt(0));
createImageBitmap(new Blob([bytes], {type: 'image/png'})).then(bitmap => {
  const canvas = document.getElementById('screen');
  if (bitmap.width !== canvas.width || bitmap.height !== canvas.height) {
    done('size ' + canvas.width + 'x' + canvas.height + ', the trainee\\'s ' + bitmap.width + 'x' +
         bitmap.height);
    return;
  }
  const mine = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
  const other = new OffscreenCanvas(bitmap.width, bitmap.height).getContext('2d');
  other.drawImage(bitmap, 0, 0);
  const theirs = other.getImageData(0, 0, bitmap.width, bitmap.height).data;
  for (let i = 0; i < mine.length; i += 4)
    if (mine[i] !== theirs[i] || mine[i + 1] !== theirs[i + 1] || mine[i + 2] !== theirs[i + 2]) {
      const p = i / 4;
      done('pixel (' + (p % canvas.width) + ',' + Math.floor(p / canvas.width) + ')');
      return;
    }
  done('');
}, e => done('the PNG does not decode: ' + e));
"""

ROW = "return document.querySelector('#trainees tr[data-session]')"
ROW_STATE = ("const r = document.querySelector('#trainees tr[data-session]'); "
             "return r ? r.querySelector('.state').textContent : ''")


def waits(driver):
    return int(driver.execute_script("return document.body.dataset.waits || '0'"))


def compare_screens(trainee, watch, failures, what):
    wait_for(watch, "return Number(document.body.dataset.waits || 0) === arguments[0]",
             "the watch page at the trainee's screen (%s)" % what, WAIT_SECONDS, waits(trainee))
    png = trainee.execute_script(
        "return document.getElementById('screen').toDataURL('image/png').split(',')[1]")
    base64.b64decode(png)
    # The watcher's last message may be a moment behind its Waiting count.
    deadline = time.monotonic() + 5
    while True:
        difference = watch.execute_async_script(COMPARE, png)
        if not difference or time.monotonic() > deadline:
            break
        time.sleep(0.1)
    if difference:
        failures.append("the watch page's screen differs from the trainee's (%s): %s" %
                        (what, difference))


def main():
    serve_binary, work = sys.argv[1:3]
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    teacher, why = start_browser(os.path.join(work, "teacher-profile"))
    if teacher is None:
        print("SKIPPED: " + why)
        return serve_harness.SKIP
    trainee, why = start_browser(os.path.join(work, "trainee-profile"))
    if trainee is None:
        teacher.quit()
        print("SKIPPED: " + why)
        return serve_harness.SKIP
    failures = []
    try:
        with serve_harness.Server(serve_binary, os.path.join(work, "data")) as server:
            if server.teacher_url is None:
                raise AssertionError("the server printed no teacher's address")
            for driver in (teacher, trainee):
                driver.set_script_timeout(WAIT_SECONDS)
            teacher.get(server.teacher_url)
            if "key=" in teacher.current_url or not teacher.current_url.endswith("/teacher"):
                failures.append("the teacher's page is at " + teacher.current_url)
            wait_for(teacher, "return Number(document.body.dataset.polled || 0) >= 1",
                     "the teacher's page to show the class")

            trainee.get(server.url)
            trainee.find_element("css selector", "input[name=name]").send_keys("Anna <b>&")
            trainee.find_element("css selector", "form[action='/new'] button").click()
            wait_for(trainee, "return document.body.dataset.waits === '1'", "the title screen")
            started = time.monotonic()
            try:
                wait_for(teacher, ROW_STATE + " === 'active'", "the trainee's row", ROW_SECONDS)
            except AssertionError:
                failures.append("the trainee's session was not an active row within %d s" %
                                ROW_SECONDS)
            session = teacher.execute_script(ROW + ".dataset.session")
            name = teacher.execute_script(ROW + ".querySelector('.name').textContent")
            if name != "Anna <b>&":
                failures.append("the row names the trainee %r" % name)
            row_seconds = time.monotonic() - started
            wait_for(teacher, "return document.querySelector('#trainees .thumb canvas')"
                     ".width === 640", "the thumbnail to draw")

            # The trainee goes on into the dialogue; the teacher opens the row.
            from selenium.webdriver.common.action_chains import ActionChains
            ActionChains(trainee).send_keys(" ").perform()
            wait_for(trainee, "return document.body.dataset.waits === '2'", "the dialogue")
            teacher.find_element("css selector", "#trainees tr[data-session] .name").click()
            wait_for(teacher, "return location.pathname === '/teacher/watch/%s'" % session,
                     "the watch page")
            compare_screens(trainee, teacher, failures, "the dialogue")
            ActionChains(trainee).send_keys("\ue007").perform()  # Enter: the next question
            wait_for(trainee, "return document.body.dataset.waits === '3'", "the next question")
            compare_screens(trainee, teacher, failures, "the next question")
            # Keys on the watch page reach no one.
            ActionChains(teacher).send_keys("x\ue007").perform()
            time.sleep(0.5)
            if waits(trainee) != 3:
                failures.append("a key on the watch page was typed into the session")

            # The trainee finishes the dialogue (seed 7) and runs 60 lots;
            # the run reaches the teacher's table and chart.
            for key in ["\ue007"] * 8 + ["7", "\ue007", " ", "s", "6", "0", "\ue007"]:
                before = waits(trainee)
                ActionChains(trainee).send_keys(key).perform()
                wait_for(trainee, "return Number(document.body.dataset.waits || 0) > %d" % before,
                         "the program to take %r" % key)
            teacher.get(server.url + "teacher")
            wait_for(teacher, ROW, "the class again")
            try:
                wait_for(teacher, "return document.querySelectorAll('#runs tbody tr').length === 1",
                         "the run in the runs table", ROW_SECONDS + 1)
            except AssertionError as e:
                failures.append(str(e))
            cells = teacher.execute_script(
                "return Array.from(document.querySelectorAll('#runs tbody td'), td => td.textContent)")
            if cells[:2] != ["Anna <b>&", "20"] or "60" not in cells:
                failures.append("the runs table's row: %s" % cells)
            dots = teacher.execute_script(
                "return [document.querySelectorAll('#class-chart circle.run').length, "
                "document.querySelectorAll('#class-chart line.exact').length]")
            if dots != [3, 3]:
                failures.append("the chart has %d dots and %d exact lines, not 3 and 3" % tuple(dots))
            teacher.save_screenshot(os.path.join(work, "teacher.png"))
            teacher.find_element("css selector", "#class-chart").screenshot(
                os.path.join(work, "chart.png"))
            teacher.find_element("css selector", "#trainees tr[data-session] .end button").click()
            wait_for(trainee, "return document.body.dataset.ended === '1'",
                     "the trainee's page to see the end")
            wait_for(teacher, ROW_STATE + " === 'ended'", "the row to say ended")
            # The page's own warnings, and the browser's errors (a module
            # that did not load, a refused request).
            said = [e["message"] for e in teacher.get_log("browser")
                    if e["level"] == "SEVERE" or "korvelan:" in e["message"]]
            if said:
                failures.append("the teacher's browser said: %s" % said)
    finally:
        teacher.quit()
        trainee.quit()
    for failure in failures:
        print("FAILED: " + failure)
    if not failures:
        print("the teacher saw the session in %.1f s; the watch page equals the trainee's "
              "screen; the run is in the table and the chart; End ended it" % row_seconds)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
