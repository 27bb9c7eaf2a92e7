#!/usr/bin/python3
"""Listens to a running Orelode as a screen reader does: over the AT-SPI bus.

    screen_reader.py small FILE   the numbers, the occurrence list, the windows
    screen_reader.py large FILE   far places in the text of a large file

Run by check-screen-reader.sh, which starts the display, the bus and the
program. Each check prints what it heard; the first one that fails ends the
run with status 1.
"""

import os
import subprocess
import sys
import time

import pyatspi
from gi.repository import GLib

# A call of the text interface at any place of a large text, and one that
# asks for more than a reader can use: the program answers within these.
CALL_LIMIT_S = float(os.environ.get("ORELODE_CALL_LIMIT_MS", "10")) / 1000
HUGE_CALL_LIMIT_S = float(os.environ.get("ORELODE_HUGE_CALL_LIMIT_MS", "100")) / 1000


class Failed(Exception):
    pass


def check(condition, what):
    if not condition:
        raise Failed(what)
    print("ok:", what, flush=True)


def pump(seconds=0.0):
    """Lets the bus deliver pending events for a while."""
    context = GLib.MainContext.default()
    end = time.monotonic() + seconds
    while True:
        while context.pending():
            context.iteration(False)
        if time.monotonic() >= end:
            return
        time.sleep(0.02)


def wait_for(what, find, timeout=30.0):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        pump()
        try:
            found = find()
        except Exception:  # an object that went away while it was looked at
            found = None
        if found:
            return found
        time.sleep(0.1)
    raise Failed("waited %.0f s for %s" % (timeout, what))


def role(acc):
    return acc.getRoleName()


def children(acc):
    try:
        return [acc.getChildAtIndex(i) for i in range(acc.childCount)]
    except Exception:
        return []


def walk(acc, depth=0):
    """Every object under acc, but not into a table's cells or a text's
    characters: a list of millions of rows is read through its interface."""
    yield acc
    if depth > 30 or role(acc) in ("table", "tree table", "list"):
        return
    for child in children(acc):
        if child is not None:
            yield from walk(child, depth + 1)


def application():
    desktop = pyatspi.Registry.getDesktop(0)
    for app in children(desktop):
        if app is not None and app.name.lower() == "orelode":
            return app
    return None


def windows():
    app = application()
    return children(app) if app else []


def window(title, prefix=False):
    for w in windows():
        if w is None or not w.getState().contains(pyatspi.STATE_SHOWING):
            continue
        if w.name == title or (prefix and w.name.startswith(title)):
            return w
    return None


def find(root, name=None, roles=None, prefix=None):
    for acc in walk(root):
        if roles and role(acc) not in roles:
            continue
        if name is not None and acc.name != name:
            continue
        if prefix is not None and not acc.name.startswith(prefix):
            continue
        return acc
    return None


def must_find(root, what, **kwargs):
    found = wait_for(what, lambda: find(root, **kwargs), timeout=10)
    return found


def press(button):
    action = button.queryAction()
    for i in range(action.nActions):
        if action.getName(i) in ("Press", "press", "click", "Toggle"):
            action.doAction(i)
            return
    action.doAction(0)


def type_into(field, text):
    field.queryEditableText().setTextContents(text)


def heard(acc):
    """What a reader says for an object: its name, then its description."""
    parts = [acc.name]
    if acc.description:
        parts.append(acc.description)
    return ", ".join(p for p in parts if p)


def xdotool(*args):
    return subprocess.run(["xdotool", *args], check=False, capture_output=True, text=True).stdout.split()


def key_to_window(title, *keys):
    """Gives the window of this title the keyboard focus and types keys,
    as a person with the keyboard would."""
    ids = xdotool("search", "--onlyvisible", "--name", "^%s$" % title)
    if not ids:
        raise Failed("no window titled %r on the display" % title)
    xdotool("windowfocus", "--sync", ids[-1])
    time.sleep(0.2)
    if keys:
        xdotool("key", "--delay", "50", *keys)
    pump(0.3)


class NameEvents:
    """The name changes the program announces, as a reader hears them."""

    def __init__(self):
        self.names = []
        pyatspi.Registry.registerEventListener(self.heard, "object:property-change:accessible-name")

    def heard(self, event):
        try:
            self.names.append(event.source.name)
        except Exception:
            pass

    def any(self, prefix):
        pump(0.5)
        return [n for n in self.names if n.startswith(prefix)]


def overlapping(text, s):
    count = 0
    at = text.find(s)
    while at >= 0:
        count += 1
        at = text.find(s, at + 1)
    return count


# ---------------------------------------------------------------------------
# The small file: every number is heard, the list is a table, Esc closes.


def check_numbers(main, text):
    events = NameEvents()
    strings = ["the", "é", "ναι"]
    for k, s in enumerate(strings, start=1):
        type_into(must_find(main, "search field %d" % k, name="Search string %d" % k), s)
    press(must_find(main, "Start Mining", name="Start Mining", roles=("push button",)))
    for k, s in enumerate(strings, start=1):
        expected = "Hits for search string %d: %d" % (k, overlapping(text, s))
        label = wait_for(expected, lambda: find(main, name=expected))
        print("  heard:", heard(label))
    # The characters of the text area, the file's and the line breaks put
    # before it, as Python counts them: code points.
    area = must_find(main, "the text area", name="Text", roles=("text",))
    characters = len(area.queryText().getText(0, -1))
    total = wait_for("total characters", lambda: find(main, prefix="Total characters: "))
    print("  heard:", heard(total))
    check(total.name.endswith(": %d" % characters) or total.name.endswith(": {:,}".format(characters)),
          "Total Characters is heard with its number (%s)" % total.name)
    check(events.any("Hits for search string 1: "), "the hit label announces its change")

    type_into(must_find(main, "ad hoc field", name="Ad Hoc String"), "lait")
    press(must_find(main, "Ad Hoc", name="Ad Hoc", roles=("push button",)))
    expected = "Hits for the ad hoc string: %d" % overlapping(text, "lait")
    print("  heard:", heard(wait_for(expected, lambda: find(main, name=expected))))
    check(True, "the ad hoc count is heard")

    type_into(must_find(main, "find field", name="Find String"), "ναι")
    press(must_find(main, "Find", name="Find", roles=("push button",)))
    for caption in ("Find row: ", "Character number: ", "Occurrences found: "):
        label = wait_for(caption, lambda: find(main, prefix=caption))
        print("  heard:", heard(label))
        check(label.name[len(caption):].strip() != "", "%s is heard with its number" % caption.rstrip(": "))


class FocusEvents:
    """What takes the focus, as a reader follows it: pop-up menus are
    reached only this way, as they are no window of the application's own."""

    def __init__(self):
        self.focused = []
        self.said = []  # what a reader says for each, name and description
        pyatspi.Registry.registerEventListener(self.heard, "object:state-changed:focused")

    def heard(self, event):
        try:
            if event.detail1:
                self.focused.append((event.source.name, role(event.source)))
                self.said.append(heard(event.source))
        except Exception:
            pass

    def last(self):
        pump(0.2)
        return self.focused[-1] if self.focused else (None, None)


def open_from_slot_menu(main, slot, item):
    """Opens the slot's menu with the Menu key and picks `item` with the
    arrow keys and Return, hearing each item as it is reached."""
    events = FocusEvents()
    field = must_find(main, "search field", name="Search string %d" % slot)
    key_to_window("Orelode")
    field.queryComponent().grabFocus()
    pump(0.3)
    xdotool("key", "Menu")
    pump(0.5)
    for _ in range(20):
        name, what = events.last()
        if name == item and what == "menu item":
            xdotool("key", "Return")
            pump(0.5)
            return
        xdotool("key", "Down")
        pump(0.1)
    xdotool("key", "Escape")
    raise Failed("the menu item %r was never reached (heard: %s)" % (item, [n for n, _ in events.focused]))


def check_occurrence_list(main, text):
    s = "é"
    open_from_slot_menu(main, 2, "Show Occurrences")
    win = wait_for("the occurrence list's window", lambda: window("Occurrences of", prefix=True))
    title = win.name
    check(role(win) in ("frame", "dialog"), "the occurrence list's window is a %s" % role(win))
    table = must_find(win, "the list", roles=("table",))
    t = table.queryTable()
    check(t.nRows == overlapping(text, s), "the list has a row per occurrence (%d)" % t.nRows)
    check(t.nColumns >= 3, "the list has %d columns" % t.nColumns)
    headers = [t.getColumnDescription(c) for c in range(t.nColumns)]
    print("  columns:", headers)
    for r in (0, t.nRows - 1):
        cells = [t.getAccessibleAt(r, c) for c in range(t.nColumns)]
        said = [c.name for c in cells]
        print("  row %d:" % r, said)
        check(all(role(c) in ("table cell", "cell") for c in cells), "row %d is made of cells" % r)
        check(any(s in x for x in said), "row %d reads its string" % r)
    events = FocusEvents()
    key_to_window(title)
    table.queryComponent().grabFocus()
    pump(0.3)
    xdotool("key", "--delay", "100", "Down", "Down")
    pump(0.5)
    print("  moving down, a reader says:", events.said[-2:])
    check(events.said and "Char #" in events.said[-1] and s in events.said[-1],
          "moving through the list announces the current row")
    key_to_window(title, "Escape")
    wait_for("the list to close on Esc", lambda: window(title) is None, timeout=5)
    check(True, "Esc closes the occurrence list")


def check_plot_keys(win):
    """The strips are reached and read with the keyboard alone."""
    focus = FocusEvents()
    names = NameEvents()
    key_to_window(win.name)
    strip = must_find(win, "the first strip", roles=("chart",))
    strip.queryComponent().grabFocus()
    pump(0.3)
    print("  on the first strip, a reader says:", focus.said[-1:] or heard(strip))
    said = focus.said[-1] if focus.said else heard(strip)
    check("occurrences" in said and "densest" in said, "a strip says its count and where its occurrences are densest")
    xdotool("key", "--delay", "100", "Right", "Right")
    moved = names.any("\u201cthe\u201d") + names.any('"the"')
    print("  after Right, Right:", moved[-1:])
    check(any("occurrence 2 of" in n for n in moved), "Right moves to the next occurrence and says which")
    xdotool("key", "Down")
    pump(0.3)
    print("  after Down, a reader says:", focus.said[-1:])
    check(focus.said and "é" in focus.said[-1], "Down moves to the next strip")


def check_secondary_windows(main):
    for item, title, roles in (
        ("Plot Occurrences", "Plot Occurrences", ("frame", "dialog")),
        ("Show Help", "Help", ("frame", "dialog")),
        ("About...", "About...", ("dialog",)),
        ("Check Now", "Self Test", ("dialog",)),
    ):
        if item == "Plot Occurrences":
            open_from_slot_menu(main, 1, item)
        else:
            press(wait_for(item, lambda: find(application(), name=item, roles=("menu item",))))
        win = wait_for("the window %r" % title, lambda: window(title, prefix=True))
        check(role(win) in roles, "%s is a %s" % (win.name, role(win)))
        if item == "Plot Occurrences":
            counts = find(win, prefix="Occurrences of search string 1: ")
            check(counts is not None, "the plot's count is heard (%s)" % (counts.name if counts else None))
            check_plot_keys(win)
        if title in ("About...", "Self Test"):
            version = find(win, prefix="Version: ")
            check(version is not None and version.name[len("Version: "):].strip() != "",
                  "the version is heard in %s (%s)" % (title, version.name if version else None))
        name = win.name
        key_to_window(name, "Escape")
        wait_for("%s to close on Esc" % name, lambda: window(name) is None, timeout=5)
        check(True, "Esc closes %s" % name)


def check_words(main):
    area = must_find(main, "the text area", name="Text", roles=("text",))
    text = area.queryText()
    whole = text.getText(0, -1)
    at = whole.find("Café ") + len("Café")
    word = text.getTextAtOffset(at, pyatspi.TEXT_BOUNDARY_WORD_START)[0]
    print("  word at the space after Café: %r" % word)
    check(word.strip() not in ("", "."), "a space is not a word of its own")
    at = whole.find("lait. ") + len("lait.")
    word = text.getTextAtOffset(at, pyatspi.TEXT_BOUNDARY_WORD_START)[0]
    print("  word at the space after the full stop: %r" % word)
    check(word.strip() != "", "a space after a full stop is not a word of its own")


def run_small(path):
    with open(path, encoding="utf-8") as f:
        text = f.read()
    main = wait_for("Orelode's window", lambda: window("Orelode"))
    area = must_find(main, "the text area", name="Text", roles=("text",))
    wait_for("the file's text", lambda: area.queryText().characterCount >= len(text))
    return run_each((check_words, main), (check_numbers, main, text), (check_occurrence_list, main, text),
                    (check_secondary_windows, main))


def run_each(*sections):
    """Runs every section, each to its first failure: what fails in one
    says nothing of the others."""
    failures = []
    for section, *args in sections:
        print("==", section.__name__, flush=True)
        try:
            section(*args)
        except Failed as e:
            print("FAILED:", e, flush=True)
            failures.append(str(e))
    return failures


# ---------------------------------------------------------------------------
# The large file: far places answer at once.


def timed(what, call, places, limit):
    """Times call(place) at each place, each far from the others, so that no
    call is helped by the one before it; the slowest must be within limit."""
    worst = 0.0
    results = []
    for place in places:
        start = time.perf_counter()
        results.append(call(place))
        worst = max(worst, time.perf_counter() - start)
    print("  %-44s %7.2f ms (slowest of %d)" % (what, worst * 1000, len(places)))
    check(worst <= limit, "%s within %.0f ms" % (what, limit * 1000))
    return results


def run_large(path):
    main = wait_for("Orelode's window", lambda: window("Orelode"), timeout=60)
    area = must_find(main, "the text area", name="Text", roles=("text",))
    size = os.path.getsize(path)
    text = area.queryText()
    # The file is mostly ASCII: loaded once the area holds more characters
    # than a quarter of its bytes.
    wait_for("the large file's text", lambda: text.characterCount > size // 4, timeout=120)
    pump(1.0)
    n = timed("characterCount", lambda _: text.characterCount, [0], CALL_LIMIT_S)[0]
    print("  characters (UTF-16 units):", n)
    fractions = (0.5, 0.93, 0.07, 0.71, 0.29)
    got = timed("getText of 100", lambda f: text.getText(int(n * f), int(n * f) + 100), fractions, CALL_LIMIT_S)
    print("  at the middle: %r" % got[0][:40])
    # A place inside a character of two units reads from its second half.
    check(all(len(g.encode("utf-16-le", "surrogatepass")) == 200 for g in got),
          "100 units read at each place (%s)" % [len(g.encode("utf-16-le", "surrogatepass")) // 2 for g in got])
    timed("setCaretOffset", lambda f: text.setCaretOffset(int(n * f)), (0.52, 0.11, 0.89), CALL_LIMIT_S)
    check(abs(text.caretOffset - int(n * 0.89)) <= 1, "the caret is where it was put (%d)" % text.caretOffset)
    words = timed("word", lambda f: text.getTextAtOffset(int(n * f), pyatspi.TEXT_BOUNDARY_WORD_START),
                  (0.75, 0.25, 0.99), CALL_LIMIT_S)
    print("  word at 3/4: %r" % (words[0][0],))
    timed("line", lambda f: text.getTextAtOffset(int(n * f), pyatspi.TEXT_BOUNDARY_LINE_START), (0.6, 0.15, 1.0),
          CALL_LIMIT_S)
    timed("character", lambda f: text.getTextAtOffset(int(n * f) - 1, pyatspi.TEXT_BOUNDARY_CHAR), (0.4, 0.8, 1.0),
          CALL_LIMIT_S)
    whole = timed("getText(0, -1)", lambda _: text.getText(0, -1), [0], HUGE_CALL_LIMIT_S)[0]
    print("  getText(0, -1) gave %d units" % len(whole))
    check(0 < len(whole) < n, "an enormous range gives a part a reader can use")
    check(text.characterCount == n, "the character count stays %d" % n)


def main():
    mode, path = sys.argv[1], sys.argv[2]
    try:
        failures = run_small(path) if mode == "small" else run_each((run_large, path))
    except Failed as e:
        failures = [str(e)]
        print("FAILED:", e, flush=True)
    if failures:
        print("%d failed: %s" % (len(failures), "; ".join(failures)), flush=True)
        return 1
    print("all heard", flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
