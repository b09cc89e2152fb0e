"""The plan designer in a real browser (headless Chromium) against
korvelan-serve: a link's parameters give the page its state, a slider moved
by the keyboard redraws the curves, and every curve's points as drawn map
back to the JSON korvelan-batch writes for the same plan.  Slider moves in
quick succession keep one request in flight and end on the last value.

Usage: browser_design_test.py KORVELAN_SERVE KORVELAN_BATCH WORK_DIR
Exit 77 (skipped) when Chromium or its driver cannot start here."""

import json
import os
import shutil
import subprocess
import sys
import time
import urllib.parse

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import serve_harness  # noqa: E402

WAIT_SECONDS = 20
LINK = ("design?m=oc&sample-size=80&accept=3&lot-size=2000&distribution=hypergeometric"
        "&_aql=0.01&_rql=0.05")

# Counts the page's requests in flight (the page calls the global fetch).
COUNT_FETCHES = """
window.inFlight = 0; window.mostInFlight = 0; window.asked = 0;
const original = window.fetch;
window.fetch = async (...args) => {
  window.asked++; window.inFlight++;
  window.mostInFlight = Math.max(window.mostInFlight, window.inFlight);
  try { return await original(...args); } finally { window.inFlight--; }
};
"""

# Every chart as drawn: its key, value ranges, frame and the curve's points.
DRAWN = """
return [...document.querySelectorAll('#charts svg')].map((svg) => {
  const frame = svg.querySelector('rect[fill=none]');
  return {key: svg.dataset.key, xLow: +svg.dataset.xLow, xHigh: +svg.dataset.xHigh,
          yLow: +svg.dataset.yLow, yHigh: +svg.dataset.yHigh,
          left: +frame.getAttribute('x'), top: +frame.getAttribute('y'),
          width: +frame.getAttribute('width'), height: +frame.getAttribute('height'),
          ticks: svg.querySelectorAll('.tick-x, .tick-y').length,
          marks: svg.querySelectorAll('.mark-point').length,
          points: svg.querySelector('.curve').getAttribute('points')};
});
"""


def wait_for(driver, condition, what):
    deadline = time.monotonic() + WAIT_SECONDS
    while time.monotonic() < deadline:
        value = driver.execute_script(condition)
        if value:
            return value
        time.sleep(0.02)
    raise AssertionError("timed out waiting for " + what)


def drawn_after(driver, generation):
    return int(wait_for(driver, "return Number(document.body.dataset.drawn || 0) > %d && "
                        "!document.body.dataset.pending && document.body.dataset.drawn"
                        % generation, "the curves to be drawn"))


def batch_json(batch, query):
    """korvelan-batch oc with the page's query as its options."""
    args = ["oc"]
    for name, value in urllib.parse.parse_qsl(query, keep_blank_values=True):
        args.append("--" + name + ("=" + value if value else ""))
    ran = subprocess.run([batch] + args + ["--json"], capture_output=True, check=True, timeout=30)
    return json.loads(ran.stdout)


# A link to each other form, the curves it draws and the marks on each.
FORMS = [
    ("design?m=sequential&rql=0.08", ["PA", "ASN"], 2),
    ("design?m=csp1&fraction=0.2", ["PA", "AOQ", "AFI"], 0),
    ("design?m=chain&chain=2", ["PA", "AOQ", "ATI"], 2),
    ("design?m=skip-lot&clearance=6", ["PA", "AFI"], 2),
    ("design?m=defects&rql=1.5&aql=0.2", ["PA", "AOQ", "ATI"], 2),
    ("design?m=stages&stages=5", ["PA", "AOQ", "ATI", "ASN"], 2),
]


def check_curves(driver, batch, failures, what, wanted=("PA", "AOQ", "ATI"), marks=2):
    query = driver.execute_script("return document.getElementById('charts').dataset.query")
    answer = batch_json(batch, query)
    charts = driver.execute_script(DRAWN)
    keys = [c["key"] for c in charts]
    if keys != list(wanted):
        failures.append("%s: charts %s" % (what, keys))
    for chart in charts:
        pairs = [tuple(map(float, p.split(","))) for p in chart["points"].split()]
        if len(pairs) != len(answer["points"]):
            failures.append("%s %s: %d points drawn, %d in the JSON"
                            % (what, chart["key"], len(pairs), len(answer["points"])))
            continue
        worst = 0.0
        for (x, y), point in zip(pairs, answer["points"]):
            p = chart["xLow"] + (x - chart["left"]) / chart["width"] * (chart["xHigh"] - chart["xLow"])
            v = chart["yLow"] + (chart["top"] + chart["height"] - y) / chart["height"] * (
                chart["yHigh"] - chart["yLow"])
            # Drawn to 0.01 of a unit: the error allowed is that much of the axis.
            worst = max(worst, abs(p - point["P"]) / (chart["xHigh"] - chart["xLow"]),
                        abs(v - point[chart["key"]]) / (chart["yHigh"] - chart["yLow"]))
        if worst > 0.0001:
            failures.append("%s %s: the curve is off the JSON by %.5f of the axis"
                            % (what, chart["key"], worst))
        if chart["ticks"] < 6 or chart["marks"] != marks:
            failures.append("%s %s: %d ticks, %d marks" % (what, chart["key"], chart["ticks"],
                                                          chart["marks"]))
    return answer


def main():
    serve, batch, work = sys.argv[1:4]
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    driver, why = serve_harness.start_browser(1280, 900)
    if driver is None:
        print("SKIPPED:", why)
        return serve_harness.SKIP
    from selenium.webdriver.common.action_chains import ActionChains
    from selenium.webdriver.common.by import By
    from selenium.webdriver.common.keys import Keys
    failures = []
    try:
        with serve_harness.Server(serve, os.path.join(work, "data")) as server:
            driver.get(server.url + LINK)
            generation = drawn_after(driver, 0)
            n_range = driver.find_element(By.CSS_SELECTOR, "input[type=range][name=sample-size]")
            values = driver.execute_script(
                "return [...document.querySelectorAll('#form [name]')].map(e => e.name + '=' + e.value)")
            for expected in ("sample-size=80", "accept=3", "distribution=hypergeometric",
                             "lot-size=2000"):
                if expected not in values:
                    failures.append("the link's %s is not in the form: %s" % (expected, values))
            answer = check_curves(driver, batch, failures, "from the link")
            if answer["n"] != 80 or answer["c"] != 3:
                failures.append("the link drew n %s c %s" % (answer["n"], answer["c"]))

            # One step of the slider: n 81, the curves of that plan, in the URL.
            driver.execute_script(COUNT_FETCHES)
            n_range.send_keys(Keys.ARROW_RIGHT)
            generation = drawn_after(driver, generation)
            answer = check_curves(driver, batch, failures, "after one step")
            if answer["n"] != 81:
                failures.append("one step right drew n %s" % answer["n"])
            if "sample-size=81" not in driver.current_url:
                failures.append("the URL does not hold n 81: " + driver.current_url)

            # Twenty steps at once: one request in flight at a time, and the
            # last value is the one drawn.
            n_range.send_keys(Keys.ARROW_RIGHT * 20)
            generation = drawn_after(driver, generation)
            answer = check_curves(driver, batch, failures, "after twenty steps")
            most, asked = driver.execute_script("return [window.mostInFlight, window.asked]")
            if answer["n"] != 101 or most != 1:
                failures.append("twenty steps: n %s drawn, %d requests, at most %d at once"
                                % (answer["n"], asked, most))

            # The value under the pointer.
            svg = driver.find_element(By.CSS_SELECTOR, "#charts figure[data-key=PA] svg")
            ActionChains(driver).move_to_element(svg).perform()
            shown = driver.execute_script(
                "const g = document.querySelector('#charts figure[data-key=PA] .pointer');"
                "return [g.getAttribute('visibility'), g.querySelector('text').textContent]")
            if shown[0] != "visible" or "PA" not in shown[1]:
                failures.append("the pointer shows %s" % shown)

            # The link the page now holds gives the same page again.
            url = driver.current_url
            driver.get(url)
            drawn_after(driver, 0)
            again = check_curves(driver, batch, failures, "from the new link")
            if again["n"] != 101:
                failures.append("the page's own link drew n %s" % again["n"])
            error = driver.execute_script("return document.body.dataset.error")
            if error:
                failures.append("the page shows an error: " + error)

            for link, wanted, marks in FORMS:
                driver.get(server.url + link)
                drawn_after(driver, 0)
                answer = check_curves(driver, batch, failures, link, wanted, marks)
                error = driver.execute_script("return document.body.dataset.error")
                if error:
                    failures.append("%s: the page shows an error: %s" % (link, error))
            # The multi-stage design's plan has a sample per stage, shown beside.
            if len(answer["n"]) != 5:
                failures.append("five stages drew the plan %s" % answer["n"])
            table = driver.find_element(By.ID, "numbers").text
            if "asn_aql" not in table or ", ".join(map(str, answer["n"])) not in table:
                failures.append("the five stages' numbers: " + table[:200])
    finally:
        driver.quit()
    for failure in failures:
        print("FAIL:", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
