"""A trainee's work kept, in a real browser (headless Chromium): the name
typed on the start page, a run of the program, "Start a new session" and a
screenshot there; #files lists both sessions, newest first, each with its
files; the server killed outright (SIGKILL) and started again on the same
--data: the page still lists both and serves them; "Finish and leave"
brings the start page back for the next person, with no trainee cookie.

Usage: browser_class_test.py KORVELAN_SERVE KORVELAN WORK_DIR
Exit 77 (skipped) when Chromium or its driver cannot start here."""

import os
import shutil
import sys
import time
import urllib.request

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import serve_harness  # noqa: E402
from browser_session_test import press, start_as, type_key, wait_for  # noqa: E402

# The dialogue with its defaults and seed 7, a run of 50 lots, its screens,
# exit: the report is written.
RUN = ([" "] + ["{Enter}"] * 9 + ["7", "{Enter}", " ", "s", "5", "0", "{Enter}"] +
       ["k"] * 9 + ["x"])

# The groups #files shows: [session id, [file names]] newest first.
GROUPS = """
return Array.from(document.querySelectorAll('#files section.session-files')).map(s =>
  [s.dataset.session, Array.from(s.querySelectorAll('a')).map(a => a.textContent)]);
"""


def groups_with(driver, wanted):
    """Waits until #files shows `wanted` (a list of sets of names, newest
    session first); the groups it shows."""
    want = [sorted(w) for w in wanted]
    deadline = time.monotonic() + 20
    while True:
        shown = driver.execute_script(GROUPS)
        if [sorted(g[1]) for g in shown] == want:
            return shown
        if time.monotonic() > deadline:
            raise AssertionError("#files shows %s, not %s" % (shown, want))
        time.sleep(0.05)


def fetch(url, cookie):
    request = urllib.request.Request(url, headers={"Cookie": cookie})
    with urllib.request.urlopen(request, timeout=10) as answer:
        return answer.read()


def main():
    serve_binary, korvelan, work = sys.argv[1:4]
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    data = os.path.join(work, "data")
    driver, why = serve_harness.start_browser(1400, 1100)
    if driver is None:
        print("SKIPPED: " + why)
        return serve_harness.SKIP
    failures = []
    try:
        with serve_harness.Server(serve_binary, data) as server:
            start_as(driver, server.url, "Anna <b>&</b>")
            for token in RUN:
                type_key(driver, token)
            first = groups_with(driver, [{"KORVELAN.out"}])[0][0]
            # A new session from the ended one's page: the first one's files stay.
            driver.find_element("css selector", "#status button").click()
            wait_for(driver, "return document.body.dataset.waits === '1' && "
                     "!document.body.dataset.ended", "the new session's title screen")
            press(driver, "{F12}")
            shown = groups_with(driver, [{"korvelan-001.png"}, {"KORVELAN.out"}])
            second = shown[0][0]
            if shown[1][0] != first or second == first:
                failures.append("the sessions listed are %s" % shown)
            server.process.kill()
            server.process.wait()
        with serve_harness.Server(serve_binary, data) as server:
            # The same browser, its cookie kept: the new port is the same host.
            driver.get(server.url)
            shown = groups_with(driver, [{"korvelan-001.png"}, {"KORVELAN.out"}])
            if [g[0] for g in shown] != [second, first]:
                failures.append("after the restart the sessions listed are %s" % shown)
            greeting = driver.execute_script("return document.querySelector('main').textContent")
            if "Anna <b>&</b>" not in greeting:
                failures.append("the page does not greet the trainee by name: %r" % greeting)
            cookie = "; ".join("%s=%s" % (c["name"], c["value"]) for c in driver.get_cookies())
            href = driver.execute_script(
                "return document.querySelector('#files section[data-session=\"%s\"] a').href" %
                first)
            with open(os.path.join(data, first, "KORVELAN.out"), "rb") as f:
                if fetch(href, cookie) != f.read():
                    failures.append("the first session's report is not served as written")
            driver.find_element("css selector", "#leave").click()
            wait_for(driver, "return !!document.querySelector('input[name=name]')",
                     "the start page for the next person")
            left = [c["name"] for c in driver.get_cookies()]
            if "korvelan-trainee" in left:
                failures.append("the trainee cookie is still there after leaving: %s" % left)
    finally:
        driver.quit()
    for failure in failures:
        print("FAILED: " + failure)
    if not failures:
        print("both sessions' files listed and served, after a new session and after the "
              "server was killed and started again; leaving shows the start page")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
