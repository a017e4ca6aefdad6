"""Shared drawing kit for the street page's SVG sources.

Every picture is written in design pixels (its 1x size) so that the renderer can
draw it at 1x, 2x and 3x from the same vector source.
"""

import math

# The page's perspective: the street recedes to the vanishing point on the horizon.
VP = (405.35, 240.61)
HORIZON = 240.61

# One ink and one paper for every layer, so the card, the tab and the page match.
INK = "#2a2231"
PAPER = "#fbf3e1"
PAPER_EDGE = "#b9a98c"


def fmt(v):
    s = ("%.3f" % v).rstrip("0").rstrip(".")
    return "0" if s in ("-0", "") else s


def pts(points):
    return " ".join("%s,%s" % (fmt(x), fmt(y)) for x, y in points)


def poly(points, close=True):
    d = "M" + " L".join("%s %s" % (fmt(x), fmt(y)) for x, y in points)
    return d + (" Z" if close else "")


def ground(k, dy):
    """A point on the ground: lateral ray k (dx per dy from the vanishing point), dy below the horizon."""
    return (VP[0] + k * dy, HORIZON + dy)


def wall(k, dy, v):
    """A point on a vertical wall along the street: v in eye heights above the ground."""
    return (VP[0] + k * dy, HORIZON + dy * (1.0 - v))


def lerp(a, b, t):
    return a + (b - a) * t


def mix(c1, c2, t):
    a = [int(c1[i:i + 2], 16) for i in (1, 3, 5)]
    b = [int(c2[i:i + 2], 16) for i in (1, 3, 5)]
    return "#" + "".join("%02x" % int(round(lerp(a[i], b[i], t))) for i in range(3))


class Rng:
    """Small deterministic generator so the sources come out the same on every run."""

    def __init__(self, seed):
        self.state = seed & 0xffffffff

    def next(self):
        self.state = (1103515245 * self.state + 12345) & 0x7fffffff
        return self.state / 0x7fffffff

    def range(self, a, b):
        return a + (b - a) * self.next()


def svg(width, height, body, defs=""):
    return (
        '<?xml version="1.0" encoding="UTF-8"?>\n'
        '<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" '
        'width="%d" height="%d" viewBox="0 0 %d %d">\n'
        '<defs>%s</defs>\n%s\n</svg>\n' % (width, height, width, height, defs, body))
