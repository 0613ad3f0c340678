#!/usr/bin/env python3
"""The built program at the screen scales users run (100 %, 150 %, 200 %), on a private X
desktop with a window manager: the cost symbols of a card page keep their place, size and
sharpness, and card windows dock and cascade where they do at 100 %.

Each scale is a fresh program started with QT_SCALE_FACTOR on the same desktop, whose screen
is large enough for the windows at 200 %. Names of tests to run may be given as arguments.
"""

import functools
import select
import subprocess
import sys
import time
from pathlib import Path

from desktop import card_window, main_window, run_tests, wait_until
from user_path_test import (LINKING_CARD, RED_AND_WHITE_CARD, STARTUP_TIMEOUT, dock_position,
                            frame_origin, look_up)

SCALES = (1, 1.5, 2)
SCREEN = "1920x1200"  # the windows of 200 % fit beside each other
SYMBOL_CARD = "Ashen Lamplighter"  # {1}{R} on the line under the name, {T} starts a rules line
SYMBOL_SIZE = 16  # the page's box for a picture, in logical pixels
SYMBOLS = Path(__file__).resolve().parents[2] / "sample" / "images"

# Colours of the sample symbols (tools/symbols): the fill of {R}, and the fill of the grey
# discs ({1}, {T}), whose warm tint sets it apart from the grey edges of smoothed text.
RED = lambda p: p[0] - max(p[1], p[2]) > 60
GREY_FILL = lambda p: all(abs(a - b) <= 10 for a, b in zip(p, (204, 201, 194))) and p[0] - p[2] >= 5

# Mean difference per channel (0 to 255) between a symbol on screen and the copy it should be.
SHARP_ENOUGH = 4  # what our resampling and ImageMagick's differ by
STRETCHED_APART = 8  # a 16 x 16 copy stretched to the size must differ from the sharp one


def start_scaled(desktop, scale):
    """Starts the program at `scale`; returns its main window once it is active."""
    desktop.start_program(env=None if scale == 1 else {"QT_SCALE_FACTOR": str(scale)})
    window = wait_until(lambda: main_window(desktop), timeout=STARTUP_TIMEOUT,
                        what=f"the main window at scale {scale}")
    wait_until(lambda: desktop.active_window() == window, what="the main window to be active")
    return window


def end_program(desktop):
    desktop.program.terminate()
    desktop.wait_exit(desktop.program)
    wait_until(lambda: not main_window(desktop), what="the program's windows to go")


# --- finding the symbols in a screenshot ----------------------------------------------------


def grey_rows(data):
    """The sum of the three channels of each pixel of 8-bit RGB `data`."""
    return [data[i] + data[i + 1] + data[i + 2] for i in range(0, len(data), 3)]


def picture(*operations):
    """A sample symbol after ImageMagick `operations`, on the page's white, as channel sums."""
    return grey_rows(subprocess.run(
        ["convert", *operations, "-background", "white", "-alpha", "remove", "-depth", "8", "rgb:-"],
        capture_output=True, check=True).stdout)


@functools.cache
def sharp_copy(symbol, size):
    """The symbol's source picture resampled (Lanczos) to `size` x `size`."""
    return picture(str(SYMBOLS / f"{symbol}.gif"), "-filter", "Lanczos", "-resize", f"{size}x{size}!")


@functools.cache
def stretched_copy(symbol, size):
    """The page's 16 x 16 copy of the symbol stretched to `size`: the blurry picture."""
    return picture(str(SYMBOLS / f"{symbol}.gif"), "-filter", "Lanczos", "-resize", "16x16!",
                   "-filter", "Triangle", "-resize", f"{size}x{size}!")


def difference(shot, copy, size, left, top):
    """Mean difference per channel between the shot's square at (left, top) and `copy`."""
    total = 0
    for y in range(size):
        row = 3 * ((top + y) * shot.width + left)
        for x in range(size):
            at = row + 3 * x
            total += abs(shot.data[at] + shot.data[at + 1] + shot.data[at + 2] - copy[y * size + x])
    return total / (3 * size * size)


def blobs(shot, matches, reach=2):
    """Groups of the shot's matching pixels, pixels closer than `reach` in x and y joined:
    one group per grey disc, around the glyph drawn on it."""
    left = set(shot.points((0, 0, shot.width, shot.height), matches))
    groups = []
    while left:
        group = [left.pop()]
        frontier = list(group)
        while frontier:
            x, y = frontier.pop()
            for dy in range(-reach, reach + 1):
                for dx in range(-reach, reach + 1):
                    if (x + dx, y + dy) in left:
                        left.remove((x + dx, y + dy))
                        group.append((x + dx, y + dy))
                        frontier.append((x + dx, y + dy))
        groups.append(group)
    return groups


def centre(group):
    xs, ys = [x for x, _ in group], [y for _, y in group]
    return ((min(xs) + max(xs) + 1) / 2, (min(ys) + max(ys) + 1) / 2)


def measure(shot, symbol, middle, expected_size):
    """Where the symbol around `middle` is and how big: the square (left, top, size) that its
    sharp copy matches best, sizes around `expected_size` tried; with both differences."""
    best = None
    for size in range(expected_size - 3, expected_size + 4):
        copy = sharp_copy(symbol, size)
        for dy in range(-2, 3):
            for dx in range(-2, 3):
                left, top = round(middle[0] - size / 2) + dx, round(middle[1] - size / 2) + dy
                if left < 0 or top < 0 or left + size > shot.width or top + size > shot.height:
                    continue
                found = (difference(shot, copy, size, left, top), left, top, size)
                best = min(best or found, found)
    sharp, left, top, size = best
    stretched = difference(shot, stretched_copy(symbol, size), size, left, top)
    return {"left": left, "top": top, "size": size, "sharp": sharp, "stretched": stretched}


def find_symbols(shot, scale):
    """{1}, {R} and {T} of the card page in a shot of the card window, found by colour: the
    red pixels (the only red disc, whose glyph may cut its fill in parts), and of the grey
    discs the upper ({1}) and the lower ({T})."""
    size = round(SYMBOL_SIZE * scale)
    red = shot.points((0, 0, shot.width, shot.height), RED)
    grey = [g for g in blobs(shot, GREY_FILL) if len(g) >= 10 * scale * scale]
    grey.sort(key=lambda g: centre(g)[1])
    if len(red) < 10 * scale * scale or len(grey) != 2:
        return None
    return {"1": measure(shot, "1", centre(grey[0]), size),
            "R": measure(shot, "R", centre(red), size),
            "T": measure(shot, "T", centre(grey[1]), size)}


def page_top(shot):
    """The first row of the page: white below the window's tool strip."""
    return next(y for y in range(shot.height) if shot.pixel(shot.width // 2, y) == (255, 255, 255))


# --- scenarios -----------------------------------------------------------------------------


def test_cost_symbols_keep_their_place_size_and_sharpness_at_every_scale(desktop):
    desktop.start(size=SCREEN)
    measured = {}
    for scale in SCALES:
        start_scaled(desktop, scale)
        look_up(desktop, "ashen", "Return")
        card = wait_until(lambda: card_window(desktop, SYMBOL_CARD), what="the card window")
        path = desktop.home / f"card-{scale}x.png"
        # The page is painted a moment after the window shows.
        symbols = wait_until(lambda: find_symbols(desktop.shot(path, card), scale),
                             what=f"{{1}}, {{R}} and {{T}} on the page at scale {scale}")
        shot = desktop.shot(path, card)
        top = page_top(shot)
        for name, found in symbols.items():
            print(f"scale {scale}: {{{name}}} at ({found['left']}, {found['top']}) of the window, "
                  f"({found['left']}, {found['top'] - top}) of the page, {found['size']} x "
                  f"{found['size']}; differs from the sharp copy by {found['sharp']:.1f}, from "
                  f"the stretched one by {found['stretched']:.1f}", flush=True)
        measured[scale] = (symbols, top)
        end_program(desktop)

    base, base_top = measured[1]
    assert (base["R"]["left"], base["R"]["top"]) == (base["1"]["left"] + SYMBOL_SIZE, base["1"]["top"]), \
        f"{{1}}{{R}} are not side by side at 100 %: {base}"
    assert base["T"]["left"] == base["1"]["left"] and base["T"]["top"] > base["1"]["top"] + SYMBOL_SIZE, \
        f"{{T}} does not start a later line at 100 %: {base}"
    for scale, (symbols, top) in measured.items():
        # At 150 % a logical pixel is a pixel and a half: its place rounds either way.
        slack = 0 if scale == int(scale) else 1
        assert abs(top - base_top * scale) <= slack, f"the page starts at {top} at scale {scale}"
        for name, found in symbols.items():
            expected = (base[name]["left"] * scale, base[name]["top"] * scale)
            assert abs(found["left"] - expected[0]) <= slack and abs(found["top"] - expected[1]) <= slack, \
                f"{{{name}}} at ({found['left']}, {found['top']}) at scale {scale}, not {expected}"
            assert found["size"] == SYMBOL_SIZE * scale, f"{{{name}}} is {found['size']} pixels at {scale}"
            assert found["sharp"] <= SHARP_ENOUGH, \
                f"{{{name}}} at scale {scale} is not the source resampled to its size: {found}"
            if scale != 1:
                assert found["stretched"] >= STRETCHED_APART, \
                    f"{{{name}}} at scale {scale} cannot be told from a stretched copy: {found}"



def test_enter_docks_and_ctrl_enter_cascades_at_every_scale(desktop):
    desktop.start(size=SCREEN)
    for scale in SCALES:
        main = start_scaled(desktop, scale)
        look_up(desktop, "salt", "Return")
        card = wait_until(lambda: card_window(desktop, RED_AND_WHITE_CARD), what="the card window")
        try:
            wait_until(lambda: frame_origin(desktop, card) == dock_position(desktop, main),
                       what=f"the card window docked at scale {scale}")
        finally:
            print(f"scale {scale}: main window's frame {desktop.frame_geometry(main)}, docked "
                  f"window's frame {desktop.frame_geometry(card)}", flush=True)

        # Once the window manager's answer is past, the next Enter refills the docked window.
        time.sleep(1.2)
        look_up(desktop, "moor hound", "Return")
        wait_until(lambda: desktop.window_name(card) == "Moor Hound", what="the docked window refilled")
        assert len(desktop.windows(name="^Moor Hound$")) == 1, f"a second window at scale {scale}"
        assert frame_origin(desktop, card) == dock_position(desktop, main), \
            f"the refilled window left the dock at scale {scale}: {desktop.frame_geometry(card)}"

        left, top = dock_position(desktop, main)
        for typed, name in (("fool", LINKING_CARD), ("salt", RED_AND_WHITE_CARD)):
            desktop.run("xdotool", "windowactivate", "--sync", str(main))
            look_up(desktop, typed, "ctrl+Return")
            wait_until(lambda: card_window(desktop, name), what=f"a new window for {name}")
        time.sleep(1.0)  # as long as the program takes moves for the window manager's answer
        places = [frame_origin(desktop, card_window(desktop, name))
                  for name in ("Moor Hound", LINKING_CARD, RED_AND_WHITE_CARD)]
        print(f"scale {scale}: docked and cascaded windows' frames at {places}", flush=True)
        assert len(set(places)) == 3, f"card windows share a place at scale {scale}: {places}"
        # The cascade steps 30 by 20 logical pixels from the dock position.
        for step, (x, y) in enumerate(places[1:], start=1):
            expected = (left + 30 * step * scale, top + 20 * step * scale)
            assert abs(x - expected[0]) <= 1 and abs(y - expected[1]) <= 1, \
                f"cascaded window {step} at {(x, y)} at scale {scale}, not {expected}"
        end_program(desktop)


def docked_geometry(desktop, name):
    """The main window's client size, the card window's client size, and whether the card
    window's frame touches the main window's, once the window manager's answers are past."""
    def docked():
        main, card = main_window(desktop), card_window(desktop, name)
        try:
            return main and card and frame_origin(desktop, card) == dock_position(desktop, main)
        except AssertionError:
            # The first card after a hidden start is made anew once the main window is
            # framed: the window found a moment ago may be gone.
            return False

    try:
        wait_until(docked, what="the card window docked")
    except AssertionError:
        main, card = main_window(desktop), card_window(desktop, name)
        print(f"not docked: main window's frame {main and desktop.frame_geometry(main)}, "
              f"card window's frame {card and desktop.frame_geometry(card)}", flush=True)
        raise
    time.sleep(1.2)
    main, card = main_window(desktop), card_window(desktop, name)
    return (desktop.client_geometry(main)[2:], desktop.client_geometry(card)[2:],
            frame_origin(desktop, card) == dock_position(desktop, main))


def wait_preloaded(process):
    """Waits for a program started with LOREWICK_PRELOAD_DELAY_MS to say its idle preload is
    done (its standard output a pipe)."""
    ready, _, _ = select.select([process.stdout], [], [], STARTUP_TIMEOUT)
    assert ready and process.stdout.readline() == b"preloaded\n", "no idle preload"


def test_first_lookup_after_a_hidden_start_docks_as_after_a_normal_start(desktop):
    desktop.start(size=SCREEN)
    for scale in (1, 1.5, 2):
        env = {} if scale == 1 else {"QT_SCALE_FACTOR": str(scale)}
        start_scaled(desktop, scale)
        look_up(desktop, "moor hound", "Return")
        normal = docked_geometry(desktop, "Moor Hound")
        end_program(desktop)
        assert normal[2], f"the normal start did not dock at scale {scale}: {normal}"

        # The way autostart starts it, then the search hotkey over the clipboard's text: once
        # before the idle preload (which reads the database on the way), once after it (which
        # has made the hidden window and asked the window manager for its frame).
        for preloaded in (False, True):
            if preloaded:
                process = desktop.start_program(
                    "/auto", env={**env, "LOREWICK_PRELOAD_DELAY_MS": "0"},
                    stdout=subprocess.PIPE)
                wait_preloaded(process)
            else:
                desktop.start_program("/auto", env=env)
            wait_until(lambda: desktop.windows(class_name="lorewick"),
                       timeout=STARTUP_TIMEOUT, what="the tray icon")
            desktop.copy_to_clipboard("Moor Hound")
            desktop.key("ctrl+shift+grave")
            after_auto = docked_geometry(desktop, "Moor Hound")
            case = "after the preload" if preloaded else "after /auto"
            print(f"scale {scale}: main and card client sizes, frames touching: normal start "
                  f"{normal}, {case} {after_auto}", flush=True)
            assert after_auto == normal, f"{case} at scale {scale}: {after_auto}, not {normal}"
            # The window docked is the reusable one: the next card refills it.
            look_up(desktop, "salt", "Return")
            wait_until(lambda: card_window(desktop, RED_AND_WHITE_CARD),
                       what="the refilled window")
            assert not card_window(desktop, "Moor Hound"), f"a second window at scale {scale}"
            end_program(desktop)


if __name__ == "__main__":
    sys.exit(run_tests(globals(), sys.argv[1:]))
