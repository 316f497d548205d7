"""Reads CTest's JUnit report of a run and prints a line for each test that
was skipped, with the reason its own output gives (unittest's "skipped
'...'"), and a line that counts them; prints nothing when none was.

Usage: suite-report.py RESULTS.xml"""

import re
import sys
import xml.etree.ElementTree as ElementTree

skipped = []
for case in ElementTree.parse(sys.argv[1]).getroot().iter("testcase"):
    # A test CTest could not start is marked so too, and counted as failed.
    mark = case.find("skipped")
    if mark is None or mark.get("message") != "SKIP_REGULAR_EXPRESSION_MATCHED":
        continue
    # unittest quotes the reason as Python does: in double quotes when it
    # holds an apostrophe.
    reasons = sorted({reason for _, reason in
                      re.findall(r"""skipped (['"])(.*?)\1$""", case.findtext("system-out") or "", re.M)})
    skipped.append(f"{case.get('name')} ({'; '.join(reasons) or 'no reason given'})")
if skipped:
    print(f"test: {len(skipped)} skipped, not passed: " + ", ".join(skipped))
