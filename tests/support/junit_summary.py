#!/usr/bin/python3
"""Reads a junit.xml as a CI server does, with Debian's python3-junitparser,
and prints what it found: a line of counts, then "FAILED NAME: MESSAGE" for
each failed case. Exit 3 when junitparser is not installed."""
import sys

try:
    import junitparser
except ImportError:
    print("python3-junitparser is not installed", file=sys.stderr)
    sys.exit(3)

xml = junitparser.JUnitXml.fromfile(sys.argv[1])
suites = list(xml) if isinstance(xml, junitparser.JUnitXml) else [xml]
tests = failures = 0
lines = []
for suite in suites:
    for case in suite:
        tests += 1
        for result in case.result:
            if isinstance(result, junitparser.Failure):
                failures += 1
                lines.append("FAILED %s: %s" % (case.name, result.message))
print("tests=%d failures=%d" % (tests, failures))
for line in lines:
    print(line)
