"""WebDriver's input sources, as Firefox's BiDi and WebKit's WebDriver take
them: keys typed, a click, a drag of a finger or the mouse."""

# WebDriver's code points for the keys that are no characters.
SHIFT = "\ue008"
NAMED_KEYS = {"Escape": "\ue00c", "Tab": "\ue004", "Enter": "\ue006"}


def key_actions(char):
    """WebDriver's input source that types one character (capitals with
    Shift), or a named key (Escape, Tab, Enter; Shift+Tab): key down, key up."""
    shifted = char.startswith("Shift+") or char.isupper() and char not in NAMED_KEYS
    name = char[len("Shift+"):] if char.startswith("Shift+") else char
    value = NAMED_KEYS.get(name, name)
    keys = [{"type": "keyDown", "value": value}, {"type": "keyUp", "value": value}]
    if shifted:
        keys = [{"type": "keyDown", "value": SHIFT}] + keys + [{"type": "keyUp", "value": SHIFT}]
    return {"type": "key", "id": "keyboard", "actions": keys}


def keys_actions(chars):
    """WebDriver's input source that types the characters in one go."""
    return {"type": "key", "id": "keyboard",
            "actions": [key for char in chars for key in key_actions(char)["actions"]]}


def click_actions(x, y):
    """WebDriver's input source that clicks at (x, y) in the viewport."""
    return {"type": "pointer", "id": "mouse", "parameters": {"pointerType": "mouse"},
            "actions": [{"type": "pointerMove", "x": round(x), "y": round(y)},
                        {"type": "pointerDown", "button": 0}, {"type": "pointerUp", "button": 0}]}


def drag_points(start, end, moves):
    """The points of a straight drag from start to end, in moves steps."""
    return [(round(start[0] + (end[0] - start[0]) * i / moves),
             round(start[1] + (end[1] - start[1]) * i / moves)) for i in range(moves + 1)]


def drag_actions(start, end, moves, pointer="touch"):
    """WebDriver's input source that drags a finger (or the mouse) from start
    to end: down, moves steps, up."""
    points = drag_points(start, end, moves)
    actions = [{"type": "pointerMove", "x": points[0][0], "y": points[0][1]},
               {"type": "pointerDown", "button": 0}]
    actions += [{"type": "pointerMove", "x": x, "y": y, "duration": 10} for x, y in points[1:]]
    actions.append({"type": "pointerUp", "button": 0})
    return {"type": "pointer", "id": pointer, "parameters": {"pointerType": pointer},
            "actions": actions}
