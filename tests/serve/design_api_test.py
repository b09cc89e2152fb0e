"""The plan designer's computations over HTTP against korvelan-batch run
by hand: the same JSON byte for byte, the command's own message for a
refused request, options that name files refused, the time limit, the
cap per client address and the bounded queue.

Usage: design_api_test.py KORVELAN_SERVE KORVELAN_BATCH WORK_DIR"""

import concurrent.futures
import http.client
import os
import shutil
import socket
import subprocess
import sys
import threading
import urllib.parse

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import serve_harness  # noqa: E402

# (endpoint, query parameters in order); an empty value is a flag.
SAME_AS_BATCH = [
    ("design", [("aql", "0.01"), ("alpha", "0.05"), ("rql", "0.06"), ("beta", "0.1")]),
    ("design", [("aql", "0.01"), ("alpha", "0.05"), ("rql", "0.06"), ("beta", "0.1"),
                ("variables", ""), ("sigma", "unknown")]),
    # No plan within the lot: status 1, the closest plan's JSON all the same.
    ("design", [("aql", "0.01"), ("alpha", "0.05"), ("rql", "0.06"), ("beta", "0.1"),
                ("lot-size", "10")]),
    ("design", [("ltpd", "0.05"), ("beta", "0.1"), ("process-average", "0.01"),
                ("lot-size", "2000"), ("distribution", "hypergeometric")]),
    ("design", [("aoql", "0.02"), ("process-average", "0.005"), ("lot-size", "1000")]),
    ("oc", [("sample-size", "77"), ("accept", "7"), ("lot-size", "1000"), ("step", "0.02")]),
    # A value starting with '-' stays the option's value.
    ("oc", [("sample-size", "50,50"), ("accept", "-1,4"), ("reject", "5,5"),
            ("lot-size", "2000"), ("to", "0.2")]),
    ("oc", [("variables", ""), ("sigma", "known"), ("sample-size", "15"),
            ("k", "1.901648"), ("lot-size", "500")]),
    ("oc", [("sequential", ""), ("h1", "1.2"), ("h2", "1.5"), ("slope", "0.03"),
            ("truncate", "300"), ("to", "0.1")]),
    ("oc", [("csp1", ""), ("clearance", "38"), ("fraction", "0.1")]),
    ("design", [("csp1", ""), ("aoql", "0.02"), ("fraction", "0.1")]),
    ("design", [("aql", "0.05"), ("alpha", "0.05"), ("rql", "0.15"), ("beta", "0.1"),
                ("stages", "2")]),
    ("plan", [("pmin", "0.01"), ("pmax", "0.3"), ("lots-per-cycle", "40"), ("k1", "1"),
              ("k2", "20"), ("lot-size", "300"), ("top", "3")]),
    ("plan", [("pmin", "0.05"), ("pmax", "0.2"), ("lot-size", "200"), ("double", "")]),
    ("posterior", [("sample-size", "50"), ("found", "2"), ("beta-prior", "1,20"),
                   ("lot-size", "1000"), ("aql", "0.01"), ("rql", "0.1"), ("beta", "0.1"),
                   ("at-most", "5,20")]),
]

# Refused by the command itself: 400 with its stderr minus the "Try" line.
REFUSED_BY_COMMAND = [
    ("design", [("aql", "0.01")]),
    ("oc", [("sample-size", "10"), ("accept", "12")]),
    ("posterior", [("sample-size", "5"), ("found", "9"), ("beta-prior", "1,1")]),
    ("oc", [("sample-size", "10"), ("accept", "1"), ("from", "x")]),
]

# Refused before any command runs: (target, a word the message holds).
REFUSED_BY_SERVER = [
    ("/api/oc?sample-size=10&accept=1&csv=/tmp/x", "csv"),
    ("/api/design?aql=0.01&png=/tmp/x.png", "png"),
    ("/api/plan?scenario=/etc/passwd", "scenario"),
    ("/api/plan?prior-csv=/etc/passwd", "prior-csv"),
    ("/api/oc?sample-size=10&accept=1&curve=aoq", "curve"),
    ("/api/oc?sample-size=" + "1" * 65 + "&accept=1", "longer"),
    ("/api/oc?sample-size=10%0a&accept=1", "control"),
    ("/api/posterior?values=/etc/passwd", "values"),
]

# Long enough for the time limit on any machine (about 10 s of work).
SLOW = "/api/plan?pmin=0.01&pmax=0.5&lots-per-cycle=50&lot-size=5000&k1=1&k2=20&double="


def query(params):
    return "&".join(urllib.parse.quote(k) + "=" + urllib.parse.quote(v, safe=",") for k, v in params)


def arguments(endpoint, params):
    return [endpoint] + ["--" + k + ("=" + v if v else "") for k, v in params] + ["--json"]


def get(port, target, source="127.0.0.1", timeout=30):
    connection = http.client.HTTPConnection("127.0.0.1", port, timeout=timeout,
                                            source_address=(source, 0))
    connection.request("GET", target, headers={"Host": "127.0.0.1:%d" % port})
    response = connection.getresponse()
    body = response.read()
    connection.close()
    return response.status, response.getheader("Content-Type"), body


def same_as_batch(port, batch, endpoint, params):
    """A failure, or None."""
    target = "/api/%s?%s" % (endpoint, query(params))
    ran = subprocess.run([batch] + arguments(endpoint, params), capture_output=True, timeout=30)
    status, kind, body = get(port, target)
    if status != 200 or not kind.startswith("application/json"):
        return "%s: %d %s %r" % (target, status, kind, body[:200])
    if body != ran.stdout:
        return ("%s: the JSON differs from korvelan-batch's:\n  %r\n  %r"
                % (target, body[:300], ran.stdout[:300]))
    return None


def refused_by_command(port, batch, endpoint, params):
    """A failure, or None."""
    target = "/api/%s?%s" % (endpoint, query(params))
    ran = subprocess.run([batch] + arguments(endpoint, params), capture_output=True, timeout=30)
    lines = ran.stderr.decode().splitlines()
    expected = "".join(line + "\n" for line in lines if not line.startswith("Try '"))
    status, _, body = get(port, target)
    if ran.returncode != 2 or status != 400 or body.decode() != expected or not expected:
        return ("%s: %d %r, korvelan-batch said %d %r"
                % (target, status, body, ran.returncode, ran.stderr))
    return None


def check_same_as_batch(port, batch, failures):
    # Four at a time: as many as the server computes for one address.
    with concurrent.futures.ThreadPoolExecutor(4) as pool:
        said = list(pool.map(lambda c: same_as_batch(port, batch, *c), SAME_AS_BATCH)) + \
            list(pool.map(lambda c: refused_by_command(port, batch, *c), REFUSED_BY_COMMAND))
    failures.extend(failure for failure in said if failure is not None)


def check_refused(port, failures):
    for target, word in REFUSED_BY_SERVER:
        status, _, body = get(port, target)
        if status != 400 or word not in body.decode():
            failures.append("%s: %d %r (a refusal naming %s expected)" % (target, status, body, word))
    status, _, _ = get(port, "/api/run?pmin=0.1")
    if status != 404:
        failures.append("/api/run: %d, not 404" % status)


def in_parallel(jobs):
    """Runs each callable on a thread of its own; their results in order."""
    results = [None] * len(jobs)

    def run(k):
        try:
            results[k] = jobs[k]()
        except Exception as e:  # noqa: BLE001 - reported as the result
            results[k] = (0, "", repr(e).encode())

    threads = [threading.Thread(target=run, args=(k,)) for k in range(len(jobs))]
    for t in threads:
        t.start()
    for t in threads:
        t.join(60)
    return results


def check_limits(port, failures):
    """Against a server of one worker and a queue of four."""
    # The time limit: the child stopped, the answer says the time ran out,
    # and the worker serves the next request.
    status, _, body = get(port, SLOW)
    if status != 503 or b"ran out of time" not in body:
        failures.append("the slow computation: %d %r" % (status, body))
    # One address: four computing or waiting at once, the fifth refused.
    results = in_parallel([lambda: get(port, SLOW)] * 5)
    statuses = sorted(r[0] for r in results)
    if statuses != [429, 503, 503, 503, 503]:
        failures.append("five at once from one address: %s" % statuses)
    # Seven addresses: one computing, four waiting, two told it is busy.
    jobs = [(lambda s=s: get(port, SLOW, s, timeout=60)) for s in
            ["127.0.0.%d" % k for k in range(2, 9)]]
    results = in_parallel(jobs)
    busy = sum(1 for r in results if r[0] == 503 and b"busy" in r[2])
    timed_out = sum(1 for r in results if r[0] == 503 and b"ran out of time" in r[2])
    if busy != 2 or timed_out != 5:
        failures.append("seven addresses at once: %d busy, %d out of time: %s"
                        % (busy, timed_out, [(r[0], r[2][:60]) for r in results]))
    status, _, body = get(port, "/api/design?aql=0.01&alpha=0.05&rql=0.06&beta=0.1")
    if status != 200:
        failures.append("after the load: %d %r" % (status, body))


def loopback_aliases_work():
    try:
        with socket.create_connection(("127.0.0.1", 9), timeout=1, source_address=("127.0.0.2", 0)):
            pass
    except ConnectionRefusedError:
        return True
    except OSError:
        return False
    return True


def main():
    serve, batch, work = sys.argv[1:4]
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    failures = []
    with serve_harness.Server(serve, os.path.join(work, "data")) as server:
        check_same_as_batch(server.port, batch, failures)
        check_refused(server.port, failures)
        status, kind, body = get(server.port, "/design")
        if status != 200 or not kind.startswith("text/html") or b"design.js" not in body:
            failures.append("/design: %d %s" % (status, kind))
    if loopback_aliases_work():
        # A second in place of the two a computation may take: each slow
        # one waits it out.
        with serve_harness.Server(serve, os.path.join(work, "data"), "--design-workers", "1",
                                  "--design-queue", "4", "--design-time-limit", "1000") as server:
            check_limits(server.port, failures)
    else:
        print("the limits not tried: no 127.0.0.x source addresses here")
    for failure in failures:
        print("FAIL:", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
