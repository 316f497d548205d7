"""The tables the build takes from the tests, printed as CMake lists, so
that tests/CMakeLists.txt runs the oracle rather than reading its source:

  python3 -m tolvane_testing.tables keys          the unit tests' key macros
  python3 -m tolvane_testing.tables grid SCALE    the grid mapping's, for a SCALE
  python3 -m tolvane_testing.tables engines       the browser engines
  python3 -m tolvane_testing.tables classes DIR   DIR's test classes

A test class is a class whose name ends in Test in a module test_*.py of
the folder, found by reading the module, not by running it. In the page's
tests, a class runs in every engine unless it says otherwise with a class
attribute engines, a tuple of engines' names: empty for a test of no
engine. Each class is printed as MODULE:CLASS:ENGINE,ENGINE..."""

import ast
import os
import sys

from tolvane_testing import expected

# The macro the key rule's unit test takes each turn's key from.
KEY_MACROS = {"turn +X": "KEY_UP_X", "turn -X": "KEY_DOWN_X", "turn +Y": "KEY_UP_Y", "turn -Y": "KEY_DOWN_Y"}


def key_macros():
    if set(KEY_MACROS) != set(expected.TURNS):
        raise SystemExit(f"tables: the unit tests' macros are for {sorted(KEY_MACROS)}, "
                         f"the oracle's turns are {sorted(expected.TURNS)}")
    return [f"{KEY_MACROS[turn]}={ord(expected.ACTIONS[turn])}" for turn in expected.TURNS]


def grid_macros(scale):
    """Where a program of that SCALE must put the grid, as the oracle works
    it out: the divisor, and the middle and last samples' coordinates, as
    exact hexadecimal literals."""
    divisor = expected.scale_divisor(float(scale))
    middle = expected.grid_coordinate(expected.MAP_SIZE // 2, divisor)
    last = expected.grid_coordinate(expected.MAP_SIZE - 1, divisor)
    return [f"GRID_DIVISOR={divisor.hex()}", f"GRID_MIDDLE={middle.hex()}", f"GRID_LAST={last.hex()}"]


def engines():
    from tolvane_testing.browser import ENGINES
    return list(ENGINES)


def classes(folder):
    """Each test class of the folder's modules, with the engines it runs in."""
    found = []
    for name in sorted(os.listdir(folder)):
        if not (name.startswith("test_") and name.endswith(".py")):
            continue
        with open(os.path.join(folder, name), encoding="utf-8") as module:
            tree = ast.parse(module.read(), name)
        for node in tree.body:
            if isinstance(node, ast.ClassDef) and node.name.endswith("Test"):
                runs_in = class_engines(node)
                for engine in runs_in:
                    if engine not in engines():
                        raise SystemExit(f"tables: {name}'s {node.name} names no engine of ours: {engine}")
                found.append(f"{name[:-3]}:{node.name[:-4]}:{','.join(runs_in)}")
    return found


def class_engines(node):
    """The engines a class's own attribute names, or every engine."""
    for statement in node.body:
        if isinstance(statement, ast.Assign) and [getattr(t, "id", None) for t in statement.targets] == ["engines"]:
            return list(ast.literal_eval(statement.value))
    return engines()


def main(argv):
    if argv[:1] == ["keys"] and len(argv) == 1:
        table = key_macros()
    elif argv[:1] == ["grid"] and len(argv) == 2:
        table = grid_macros(argv[1])
    elif argv[:1] == ["engines"] and len(argv) == 1:
        table = engines()
    elif argv[:1] == ["classes"] and len(argv) == 2:
        table = classes(argv[1])
    else:
        raise SystemExit("usage: python3 -m tolvane_testing.tables keys | grid SCALE | engines | classes DIR")
    # A CMake list, which a value of ours never needs to escape.
    print(";".join(table), end="")


if __name__ == "__main__":
    main(sys.argv[1:])
