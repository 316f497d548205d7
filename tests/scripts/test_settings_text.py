"""The settings a person running the tests may choose, as docs/testing.md
lists them, against the tests' own table (settings.CHOSEN_SETTINGS): a
setting added, renamed or explained anew fails here until the text says the
same. And a setting read that is in no table is refused, naming it."""

import os
import re
import unittest

from tolvane_testing import settings


def settings_section():
    with open(os.path.join(settings.source_dir(), "docs", "testing.md"), encoding="utf-8") as doc:
        text = doc.read()
    if "\n## Settings\n" not in text:
        raise AssertionError("docs/testing.md has no Settings section")
    return text.split("\n## Settings\n", 1)[1].split("\n## ", 1)[0]


class SettingsTextTest(unittest.TestCase):
    maxDiff = None

    def test_the_testing_doc_lists_each_chosen_setting_as_the_table_says(self):
        rows = re.findall(r"^\| `TOLVANE_([A-Z0-9_]+)` \| (.+) \|$", settings_section(), re.M)
        self.assertEqual(len(rows), len(dict(rows)), "each setting once")
        self.assertEqual(dict(rows), settings.CHOSEN_SETTINGS,
                         "docs/testing.md's settings, against the tests' table")

    def test_a_setting_in_no_table_is_refused_by_name(self):
        with self.assertRaisesRegex(AssertionError, "TOLVANE_NO_SUCH_SETTING is no setting"):
            settings.setting("NO_SUCH_SETTING")


if __name__ == "__main__":
    unittest.main()
