"""A storm of keys: every character code the keyboard can type, arrow and
function keys, then thousands of random letters. Afterwards the program still
answers, every frame it drew was complete, and its angles are where the key
rules put them."""

import random
import string
import unittest

from tolvane_testing import expected
from tolvane_testing.checks import first_segment
from tolvane_testing.native import ViewerTestCase
from tolvane_testing.traces import assert_calls, split_frames
from tolvane_testing.programs import DEFAULT


# Character codes with the keys that type them. Escape (27) would end the run
# and is pressed last; 128 to 159 have no key in X's Latin-1 keyboard map.
CONTROL_KEYS = (["ctrl+at"] + [f"ctrl+{c}" for c in string.ascii_lowercase]
                + ["ctrl+backslash", "ctrl+bracketright", "ctrl+asciicircum",
                   "ctrl+underscore", "Delete", "BackSpace", "Tab", "Return"])
PRINTABLE = "".join(chr(c) for c in range(32, 127))
LATIN_1 = "".join(chr(c) for c in range(160, 256))
NON_CHARACTER_KEYS = (["Left", "Right", "Up", "Down", "Home", "End", "Prior", "Next",
                       "Insert", "Shift_L", "Control_R", "Alt_L"]
                      + [f"F{n}" for n in range(1, 13)])
RANDOM_LETTERS = "".join(random.Random(1234).choice(string.ascii_letters) for _ in range(3000))


class KeyStormTest(ViewerTestCase):

    def test_storm_leaves_complete_frames_and_the_right_angles(self):
        program = DEFAULT
        with self.launch(program, trace=True) as viewer:
            viewer.focus()
            self.x.run(["xdotool", "key", "--delay", "1"] + CONTROL_KEYS)
            for text in (PRINTABLE, LATIN_1):
                self.x.run(["xdotool", "type", "--delay", "1", text])
            self.x.run(["xdotool", "key", "--delay", "1"] + NON_CHARACTER_KEYS)
            for start in range(0, len(RANDOM_LETTERS), 500):
                self.x.run(["xdotool", "type", "--delay", "0",
                            RANDOM_LETTERS[start:start + 500]])
            viewer.type_key("1")  # it still answers, after every key before it
            self.assertEqual(viewer.quit(), 0)
            calls = viewer.calls()

        # Control keys, printable and Latin-1 characters change nothing but
        # for the rule letters among the printable ones.
        keys = PRINTABLE + RANDOM_LETTERS
        states = [expected.START_ANGLES] + expected.angle_sequence(keys)
        frames = split_frames(calls)
        assert_calls(self, first_segment(program), frames[0], "the first frame")
        self.assertEqual(frames[-1], [], "calls after the last frame")
        # Keys come faster than frames, so one frame may stand for several;
        # each shows the angles after some prefix of the keys, in order.
        position = 0
        for number, frame in enumerate(frames[1:-1], start=2):
            angles = (frame[4][1][0], frame[5][1][0])
            while position < len(states) and states[position] != angles:
                position += 1
            self.assertLess(position, len(states),
                            f"frame {number} shows angles {angles} out of order")
            assert_calls(self, expected.frame_calls(program, angles), frame,
                         f"frame {number}")
        self.assertEqual(angles, states[-1], "angles after the storm")


if __name__ == "__main__":
    unittest.main()
