#!/usr/bin/python3
"""The reports gaugehost writes, read by a real JUnit reader (junitparser) and a JSON parser:
run's expect steps, render --expect and info --check, on the native .so and the real .gau.

usage: report_readers_test.py GAUGEHOST NATIVE_MODULE_DIR GAU_DIR ART_DIR
"""
import json
import os
import subprocess
import sys
import tempfile

try:
    from junitparser import Failure, JUnitXml, Skipped
except ImportError:
    sys.exit("python3-junitparser not found: scripts/setup.sh installs it")

gaugehost, native_dir, gau_dir, art_dir = sys.argv[1:5]
failures = []


def check(what, got, want):
    if got != want:
        failures.append(f"{what}: got {got!r}, want {want!r}")


def run(*args):
    return subprocess.run([gaugehost, *args], capture_output=True)


def cases_of(xml_path):
    xml = JUnitXml.fromfile(xml_path)
    return xml, [(suite, case) for suite in xml for case in suite]


# The failing text carries markup, a control byte, UTF-8 and a byte that is no UTF-8: the
# reader must still read the file and give the message back as gaugehost printed it.
SCRIPT = b"""set 773 1
frame
expect Brevanolis "COM1 standby" "118.00"
expect Brevanolis "COM1 standby" "<&\x01 caf\xc3\xa9 \xff>"
click 30 20
expect key com1_whole_inc
"""

with tempfile.TemporaryDirectory() as tmp:
    script = os.path.join(tmp, "s.txt")
    with open(script, "wb") as f:
        f.write(SCRIPT)
    for backend, module in (("native", os.path.join(native_dir, "Brevanolis.so")),
                            ("emulated", os.path.join(gau_dir, "Brevanolis.gau"))):
        xml_path, json_path = os.path.join(tmp, "r.xml"), os.path.join(tmp, "r.json")
        r = run("run", module, script, "--model", "--report", "junit", xml_path, "--report", "json", json_path)
        check(f"{backend} run exit", r.returncode, 1)
        xml, cases = cases_of(xml_path)
        check(f"{backend} junit tests", (xml.tests, xml.failures), (3, 1))
        check(f"{backend} junit case lines", [c._elem.get("line") for _, c in cases], ["3", "4", "6"])
        failed = [c for _, c in cases if c.result and isinstance(c.result[0], Failure)]
        check(f"{backend} junit failures", len(failed), 1)
        if failed:
            message = failed[0].result[0].message
            check(f"{backend} junit message",
                  message, f'{script}:4: #2 string (95,101): expected "<&\\x01 caf\\xc3\\xa9 \\xff>", got "118.00"')
            check(f"{backend} junit case name", failed[0].name, 'expect Brevanolis "COM1 standby" "<&\\x01 caf\\xc3\\xa9 \\xff>"')
        with open(json_path, encoding="utf-8") as f:
            report = json.load(f)
        check(f"{backend} json counts", (report["tests"], report["failures"]), (3, 1))
        check(f"{backend} json statuses", [c["status"] for c in report["suites"][0]["cases"]],
              ["passed", "failed", "passed"])
        check(f"{backend} json message", report["suites"][0]["cases"][1]["message"],
              f'{script}:4: #2 string (95,101): expected "<&\\x01 caf\\xc3\\xa9 \\xff>", got "118.00"')

        # render --expect: its own picture matches, another does not. A .so has no bitmaps of
        # its own: the build's art folder has them.
        picture = os.path.join(tmp, "on.png")
        steps = ["--set", "773=1", "--frames", "1", "--click", "370,340", "--bitmaps", art_dir]
        check(f"{backend} render", run("render", module, "-o", picture, *steps, "--bcd", "23=1850").returncode, 0)
        r = run("render", module, "--expect", picture, *steps, "--bcd", "23=1850", "--report", "junit", xml_path)
        xml, cases = cases_of(xml_path)
        check(f"{backend} render matches", (r.returncode, xml.tests, xml.failures), (0, 1, 0))
        r = run("render", module, "--expect", picture, *steps, "--bcd", "23=1855", "--report", "junit", xml_path)
        xml, cases = cases_of(xml_path)
        check(f"{backend} render differs", (r.returncode, xml.tests, xml.failures), (1, 1, 1))
        if cases and cases[0][1].result:
            check(f"{backend} render message", cases[0][1].result[0].message, r.stderr.decode().removeprefix("gaugehost: ").rstrip("\n"))

    # info --check: one suite a module, a check left out is skipped.
    xml_path = os.path.join(tmp, "c.xml")
    modules = [os.path.join(gau_dir, m) for m in ("Brevanolis.gau", "TESMORA.gau")]
    r = run("info", "--check", *modules, "--skip", "no TLS directory", "--report", "junit", xml_path)
    check("info exit", r.returncode, 0)
    xml, cases = cases_of(xml_path)
    check("info suites", [s.name for s in xml], modules)
    check("info counts", (xml.tests, xml.failures, xml.skipped), (16, 0, 2))
    skipped = [(s.name, c.name) for s, c in cases if c.result and isinstance(c.result[0], Skipped)]
    check("info skipped", skipped, [(m, "no TLS directory") for m in modules])

for f in failures:
    print(f)
sys.exit(1 if failures else 0)
