"""The plan designer's slider round trip in a real browser (headless
Chromium): from the page's request of the next n to the curves drawn, as
the page times it (document.body.dataset.tookMs), one slider step at a
time, each waited for.  Prints p50 and p99; the aim is p99 under 50 ms on
an idle machine.  Not a test: nothing here fails on time.

Usage: design_slider.py KORVELAN_SERVE [STEPS]"""

import os
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests",
                                "serve"))
import serve_harness  # noqa: E402


def main():
    serve = sys.argv[1]
    steps = int(sys.argv[2]) if len(sys.argv) > 2 else 200
    driver, why = serve_harness.start_browser(1280, 900)
    if driver is None:
        print("Chromium cannot start:", why)
        return 1
    from selenium.webdriver.common.by import By
    from selenium.webdriver.common.keys import Keys
    took, answers = [], []
    try:
        with tempfile.TemporaryDirectory() as work, \
                serve_harness.Server(serve, os.path.join(work, "data")) as server:
            driver.get(server.url + "design?m=oc&sample-size=20&accept=2&_n2=0")
            slider = driver.find_element(By.CSS_SELECTOR, "input[type=range][name=sample-size]")
            drawn = 0
            for step in range(steps + 1):
                deadline = time.monotonic() + 10
                while time.monotonic() < deadline:
                    now = int(driver.execute_script("return document.body.dataset.drawn || 0"))
                    if now > drawn and not driver.execute_script(
                            "return document.body.dataset.pending"):
                        break
                    time.sleep(0.002)
                drawn = now
                if step > 0:  # the first is the page's own start
                    took.append(float(driver.execute_script(
                        "return document.body.dataset.tookMs")))
                    answers.append(float(driver.execute_script(
                        "return document.body.dataset.answerMs")))
                slider.send_keys(Keys.ARROW_RIGHT)
    finally:
        driver.quit()
    for name, values in (("request to curves drawn", took), ("request to answer", answers)):
        values.sort()
        print("slider steps %d: %s p50 %.1f ms, p99 %.1f ms, max %.1f ms"
              % (len(values), name, values[len(values) // 2],
                 values[min(len(values) - 1, int(0.99 * len(values)))], values[-1]))
    return 0


if __name__ == "__main__":
    sys.exit(main())
