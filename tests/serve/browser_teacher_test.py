"""A class in real browsers (headless Chromium), each person in a browser
profile of their own: a teacher and three trainees.  The teacher's key
becomes a cookie and leaves the address.  Two trainees type their names
and run a scenario each (their own seeds, 50 lots) side by side; the
teacher's table shows each session, its state and its run within 2 s of
the trainee's page.  The third is watched: the watch page's canvas equals
the trainee's pixel for pixel, and keys on it reach no one.  The runs table
and results.csv say what the three reports say, as they print it;
reports.zip holds every file of every session byte for byte; the End
button ends a session on the trainee's page.  The server is then killed
outright (SIGKILL) and started again on the same --data: the teacher's
page has the same sessions and runs, and each trainee's page their files.

Usage: browser_teacher_test.py KORVELAN_SERVE WORK_DIR
Exit 77 (skipped) when Chromium or its driver cannot start here."""

import base64
import concurrent.futures
import csv
import io
import os
import re
import shutil
import sys
import threading
import time
import urllib.request
import zipfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import serve_harness  # noqa: E402
from browser_session_test import start_as, type_key  # noqa: E402

WAIT_SECONDS = 20
ROW_SECONDS = 2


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


# The dialogue with its defaults but the seed, a run of 50 lots, its
# result screens and exit (the report is then whole).  The run's Enter is
# RUN_AT.
def run_keys(seed):
    return ([" "] + ["{Enter}"] * 9 + list(seed) + ["{Enter}", " ", "s", "5", "0", "{Enter}"] +
            ["k"] * 9 + ["x"])


RUN_AT = 10 + 0 + 6  # offset within run_keys("") of the run's Enter

# The teacher's table: name, session, state and runs of every row.
ROWS = """
return Array.from(document.querySelectorAll('#trainees tr[data-session]'), r =>
  [r.querySelector('.name').textContent, r.dataset.session,
   r.querySelector('.state').textContent, r.querySelector('.runs').textContent]);
"""
RUN_CELLS = """
return Array.from(document.querySelectorAll('#runs tbody tr'),
                  r => Array.from(r.querySelectorAll('td'), td => td.textContent));
"""


def report_values(report):
    """What a report says of its run, in the runs table's order: lot size,
    Pmin, Pmax, cycle, K1, K2, n, c, lots, seed, then for 100% sorting, zero
    inspection and sampling the Average Observed and Expected Costs; each
    as the report prints it."""
    def field(label):
        found = re.search(re.escape(label) + r"\s*=\s*(\S+?)\.?\n", report)
        if not found:
            raise AssertionError("the report has no %r" % label)
        return found.group(1)

    def costs(strategy):
        part = report.split("For the %s Strategy..." % strategy, 1)[1]
        observed = re.search(r"Average Observed Cost =\s*(\S+)", part).group(1)
        expected = re.search(r"Average Expected Cost =\s*(\S+)", part).group(1)
        return [observed, expected]

    scenario = [field("Number of items in a lot, N"), field("Minimum Fraction Nonconforming"),
                field("Maximum Fraction Nonconforming"), field("Lots per Sinusoidal Cycle"),
                field("Unit Cost of Inspection, K1"), field("Unit Cost of Rework, K2"),
                field("Number of items in a sample, n"), field("Sampling acceptance number, c"),
                field("Replications Performed"), field("Equivalent Start-Up Seed")]
    return scenario, costs("100% Sorting") + costs("Zero Inspection") + costs("Sampling")


def fetch(url, cookie):
    request = urllib.request.Request(url, headers={"Cookie": cookie})
    with urllib.request.urlopen(request, timeout=10) as answer:
        return answer.read()


def cookies(driver):
    return "; ".join("%s=%s" % (c["name"], c["value"]) for c in driver.get_cookies())


class Watcher(threading.Thread):
    """Reads the teacher's table until stopped: when each (name, state) and
    each (name, runs) was first seen."""

    def __init__(self, teacher):
        super().__init__(daemon=True)
        self.teacher, self.seen, self.stop, self.error = teacher, {}, threading.Event(), None

    def run(self):
        try:
            while not self.stop.is_set():
                now = time.monotonic()
                for name, _, state, runs in self.teacher.execute_script(ROWS):
                    self.seen.setdefault((name, state), now)
                    self.seen.setdefault((name, "runs " + runs), now)
                time.sleep(0.02)
        except Exception as e:  # reported by the test, not lost in the thread
            self.error = e


class Trainee(threading.Thread):
    """A trainee at their own browser: the name, the keys of a run, and
    when the page showed the title screen, the run's results and the end."""

    def __init__(self, driver, url, name, seed):
        super().__init__(daemon=True)
        self.driver, self.url, self.name, self.seed = driver, url, name, seed
        self.times, self.error = {}, None

    def run(self):
        try:
            start_as(self.driver, self.url, self.name)
            self.times["active"] = time.monotonic()
            keys = run_keys(self.seed)
            for i, key in enumerate(keys):
                type_key(self.driver, key)
                if i == RUN_AT + len(self.seed):
                    self.times["runs 1"] = time.monotonic()
            self.times["ended"] = time.monotonic()
        except Exception as e:
            self.error = e


def check_runs(cells, csv_text, reports, failures, what):
    """The runs table's rows and results.csv's against the reports (a dict
    of the trainee's name to their report's text)."""
    expected = {}
    for name, report in reports.items():
        scenario, costs = report_values(report)
        expected[name] = (scenario, costs)
    by_name = {row[0]: row for row in cells}
    if sorted(by_name) != sorted(reports) or len(cells) != len(reports):
        failures.append("%s: the runs table's rows are %s" % (what, cells))
        return
    exact_shown = {}
    for name, (scenario, costs) in expected.items():
        row = by_name[name]
        # name, the scenario, then observed, expected, exact per strategy
        shown_costs = [row[11 + 3 * s + k] for s in range(3) for k in range(2)]
        if row[1:11] != scenario or shown_costs != costs:
            failures.append("%s: %s's row %s, the report's %s %s" %
                            (what, name, row, scenario, costs))
        exact_shown[name] = [row[13 + 3 * s] for s in range(3)]
    lines = list(csv.reader(io.StringIO(csv_text)))
    if lines[0][:4] != ["name", "session", "started", "lot_size"] or len(lines) != len(cells) + 1:
        failures.append("%s: results.csv is %r" % (what, csv_text))
        return
    for line in lines[1:]:
        # A field a spreadsheet would run (=, +, -, @ first) has a quote before it.
        record = {k: v[1:] if v[:2] in ("'=", "'+", "'-", "'@") else v
                  for k, v in zip(lines[0], line)}
        if record["name"] not in expected:
            failures.append("%s: results.csv names %r" % (what, record["name"]))
            continue
        scenario, costs = expected[record["name"]]
        fields = ["lot_size", "pmin", "pmax", "cycle", "k1", "k2", "n", "c", "lots", "seed"]
        said = [record[f] for f in fields]
        said_costs = [record["%s_%s" % (kind, strategy)]
                      for strategy in ("sorting", "zero", "sampling")
                      for kind in ("observed", "expected")]
        exact = ["%.4f" % float(record["exact_" + s]) for s in ("sorting", "zero", "sampling")]
        if said != scenario or said_costs != costs or exact != exact_shown[record["name"]]:
            failures.append("%s: results.csv's line %s, the report's %s %s" %
                            (what, line, scenario, costs))


def check_archive(archive, data, sessions, failures):
    """Every file in reports.zip is a file of one session as it is on the
    disk, and every session's report is in it."""
    folders = {}
    with zipfile.ZipFile(io.BytesIO(archive)) as z:
        for entry in z.namelist():
            if entry.endswith("/"):
                continue
            folder, _, name = entry.rpartition("/")
            folders.setdefault(folder, {})[name] = z.read(entry)
    def on_disk(session, name):
        path = os.path.join(data, session, name)
        if not os.path.isfile(path):
            return None
        with open(path, "rb") as f:
            return f.read()

    matched = set()
    for folder, files in folders.items():
        owners = [s for s in sessions if all(on_disk(s, n) == b for n, b in files.items())]
        if len(owners) != 1:
            failures.append("reports.zip's folder %r is not one session's files" % folder)
        matched.update(owners)
    for session in sessions:
        if os.path.isfile(os.path.join(data, session, "KORVELAN.out")) and session not in matched:
            failures.append("reports.zip lacks session %s's report" % session)


def main():
    serve_binary, work = sys.argv[1:3]
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    data = os.path.join(work, "data")
    names = {"teacher": None, "anna": "Anna <b>&", "ben": 'Ben "O\'Neil"', "chloe": "=Chlo\u00e9"}
    drivers = {}
    try:
        # The four browsers start side by side (each takes a second or more).
        with concurrent.futures.ThreadPoolExecutor(len(names)) as pool:
            started = dict(zip(names, pool.map(
                lambda who: serve_harness.start_browser(1400, 1100,
                                                        os.path.join(work, who + "-profile")),
                names)))
        drivers = {who: driver for who, (driver, _) in started.items() if driver is not None}
        for who, (driver, why) in started.items():
            if driver is None:
                print("SKIPPED: " + why)
                return serve_harness.SKIP
            driver.set_script_timeout(WAIT_SECONDS)
        return run_class(serve_binary, data, work, names, drivers)
    finally:
        with concurrent.futures.ThreadPoolExecutor(4) as pool:
            list(pool.map(lambda driver: driver.quit(), drivers.values()))


def run_class(serve_binary, data, work, names, drivers):
    failures = []
    teacher, anna = drivers["teacher"], drivers["anna"]
    from selenium.webdriver.common.action_chains import ActionChains
    with serve_harness.Server(serve_binary, data) as server:
        if server.teacher_url is None:
            raise AssertionError("the server printed no teacher's address")
        teacher.get(server.teacher_url)
        if "key=" in teacher.current_url or not teacher.current_url.endswith("/teacher"):
            failures.append("the teacher's page is at " + teacher.current_url)
        wait_for(teacher, "return Number(document.body.dataset.polled || 0) >= 1",
                 "the teacher's page to show the class")

        # Ben and Chloe run side by side, Anna starts beside them.
        watcher = Watcher(teacher)
        watcher.start()
        others = [Trainee(drivers["ben"], server.url, names["ben"], "11"),
                  Trainee(drivers["chloe"], server.url, names["chloe"], "23")]
        for trainee in others:
            trainee.start()
        start_as(anna, server.url, names["anna"])
        anna_started = time.monotonic()
        for trainee in others:
            trainee.join(120)
            if trainee.error is not None or trainee.is_alive():
                raise AssertionError("%s's run: %s" % (trainee.name, trainee.error or "too slow"))
        deadline = time.monotonic() + WAIT_SECONDS
        while time.monotonic() < deadline and not all(
                (t.name, state) in watcher.seen for t in others for state in ("ended", "runs 1")):
            time.sleep(0.05)
        watcher.stop.set()
        watcher.join()
        if watcher.error is not None:
            raise watcher.error
        late = []
        for name, state, when in ([(t.name, s, w) for t in others for s, w in t.times.items()] +
                                  [(names["anna"], "active", anna_started)]):
            seen = watcher.seen.get((name, state))
            if seen is None or seen - when > ROW_SECONDS:
                late.append("%s %s after %s" % (name, state, "never" if seen is None else
                                               "%.1f s" % (seen - when)))
        if late:
            failures.append("the teacher's table was late (more than %d s): %s" %
                            (ROW_SECONDS, "; ".join(late)))
        rows = {row[0]: row for row in teacher.execute_script(ROWS)}
        if sorted(rows) != sorted(names[who] for who in ("anna", "ben", "chloe")):
            raise AssertionError("the teacher's table shows %s" % list(rows.values()))
        sessions = {who: rows[names[who]][1] for who in ("anna", "ben", "chloe")}
        wait_for(teacher, "return document.querySelector('#trainees .thumb canvas')"
                 ".width === 640", "the thumbnail to draw")

        # Anna goes on into the dialogue; the teacher opens her row.
        ActionChains(anna).send_keys(" ").perform()
        wait_for(anna, "return document.body.dataset.waits === '2'", "the dialogue")
        teacher.find_element(
            "css selector", "#trainees tr[data-session='%s'] .name" % sessions["anna"]).click()
        wait_for(teacher, "return location.pathname === '/teacher/watch/%s'" % sessions["anna"],
                 "the watch page")
        compare_screens(anna, teacher, failures, "the dialogue")
        ActionChains(anna).send_keys("\ue007").perform()  # Enter: the next question
        wait_for(anna, "return document.body.dataset.waits === '3'", "the next question")
        compare_screens(anna, teacher, failures, "the next question")
        # Keys on the watch page reach no one.
        ActionChains(teacher).send_keys("x\ue007").perform()
        time.sleep(0.5)
        if waits(anna) != 3:
            failures.append("a key on the watch page was typed into the session")
        # The rest of her run, seed 7.
        for key in run_keys("7")[2:]:
            type_key(anna, key)
        teacher.get(server.url + "teacher")
        try:
            wait_for(teacher, "return document.querySelectorAll('#runs tbody tr').length === 3",
                     "the three runs in the runs table", ROW_SECONDS + 1)
        except AssertionError as e:
            failures.append(str(e))
        dots = teacher.execute_script(
            "return [document.querySelectorAll('#class-chart circle.run').length, "
            "document.querySelectorAll('#class-chart line.exact').length]")
        if dots[0] != 9 or dots[1] < 3:
            failures.append("the chart has %d dots and %d exact lines, not 9 and 3 or more" %
                            tuple(dots))
        reports = {}
        for who in ("anna", "ben", "chloe"):
            with open(os.path.join(data, sessions[who], "KORVELAN.out"), encoding="latin-1") as f:
                reports[names[who]] = f.read()
        cells = teacher.execute_script(RUN_CELLS)
        teacher_cookie = cookies(teacher)
        check_runs(cells, fetch(server.url + "teacher/results.csv", teacher_cookie).decode(),
                   reports, failures, "the runs")
        check_archive(fetch(server.url + "teacher/reports.zip", teacher_cookie), data,
                      list(sessions.values()), failures)

        # A new session of Anna's, ended by the teacher's End button.
        anna.find_element("css selector", "#status button").click()
        wait_for(anna, "return document.body.dataset.waits === '1' && "
                 "!document.body.dataset.ended", "Anna's new session")
        new_row = ("const r = Array.from(document.querySelectorAll('#trainees tr[data-session]'))"
                   ".find(r => r.querySelector('.name').textContent === arguments[0] && "
                   "!%s.includes(r.dataset.session)); " % list(sessions.values()))
        wait_for(teacher, new_row + "return r && r.querySelector('.state').textContent === "
                 "'active'", "Anna's new session's row", WAIT_SECONDS, names["anna"])
        teacher.execute_script(new_row + "r.querySelector('.end button').click()", names["anna"])
        wait_for(anna, "return document.body.dataset.ended === '1'",
                 "Anna's page to see the end")
        wait_for(teacher, new_row + "return r.querySelector('.state').textContent === 'ended'",
                 "the row to say ended", WAIT_SECONDS, names["anna"])
        rows_before = sorted(teacher.execute_script(ROWS))
        cells_before = teacher.execute_script(RUN_CELLS)
        teacher.save_screenshot(os.path.join(work, "teacher.png"))
        # The page's own warnings, and the browser's errors (a module that
        # did not load, a refused request).
        said = [e["message"] for e in teacher.get_log("browser")
                if e["level"] == "SEVERE" or "korvelan:" in e["message"]]
        if said:
            failures.append("the teacher's browser said: %s" % said)
        server.process.kill()
        server.process.wait()

    with serve_harness.Server(serve_binary, data) as server:
        teacher.get(server.teacher_url)
        wait_for(teacher, "return document.querySelectorAll('#runs tbody tr').length === 3 && "
                 "document.querySelectorAll('#trainees tr[data-session]').length === 4",
                 "the class after the restart")
        rows_after = sorted(teacher.execute_script(ROWS))
        if [r[:2] + r[3:] for r in rows_after] != [r[:2] + r[3:] for r in rows_before] or \
                any(r[2] != "ended" for r in rows_after):
            failures.append("after the restart the sessions are %s, before %s" %
                            (rows_after, rows_before))
        if teacher.execute_script(RUN_CELLS) != cells_before:
            failures.append("after the restart the runs table differs")
        for who in ("anna", "ben", "chloe"):
            driver = drivers[who]
            driver.get(server.url)
            link = ("return (document.querySelector('#files section[data-session=\"%s\"] a') "
                    "|| {}).href" % sessions[who])
            try:
                href = wait_for(driver, link, "%s's files after the restart" % who)
            except AssertionError as e:
                failures.append(str(e))
                continue
            with open(os.path.join(data, sessions[who], "KORVELAN.out"), "rb") as f:
                if fetch(href, cookies(driver)) != f.read():
                    failures.append("%s's report is not served as written after the restart" % who)
    for failure in failures:
        print("FAILED: " + failure)
    if not failures:
        print("the teacher saw three trainees' sessions and runs within %d s; the watch page "
              "equals the trainee's screen; the runs table, results.csv and reports.zip say what "
              "the reports say, also after a kill and a start" % ROW_SECONDS)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
