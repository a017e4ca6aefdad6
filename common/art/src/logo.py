"""Quorvel's round badge: a pressed-paper seal with the Q monogram.

Writes logo.svg (44 x 44 design pixels); outside the circle the badge is transparent.
"""

import math
import os

W = H = 44
C = 22.0
INK = "#2a2231"
NAVY = "#25315a"
GOLD = "#e0b04f"
CREAM = "#fbf3e1"


def f(v):
    return ("%.3f" % v).rstrip("0").rstrip(".")


def main():
    dots = []
    for i in range(24):
        a = 2 * math.pi * i / 24
        dots.append('<circle cx="%s" cy="%s" r="0.55" fill="%s"/>'
                    % (f(C + 17.6 * math.cos(a)), f(C + 17.6 * math.sin(a)), GOLD))
    body = """
<circle cx="22" cy="22" r="21.3" fill="%(cream)s" stroke="%(ink)s" stroke-width="1"/>
<circle cx="22" cy="22" r="19.6" fill="url(#seal)"/>
%(dots)s
<circle cx="22" cy="22" r="15.4" fill="none" stroke="%(gold)s" stroke-width="0.9"/>
<g transform="translate(0.6 0.7)" opacity="0.45">
  <circle cx="21.4" cy="20.8" r="7.6" fill="none" stroke="#0f1426" stroke-width="3.6"/>
  <path d="M 24 24.2 L 30.8 31" stroke="#0f1426" stroke-width="3.6" stroke-linecap="round"/>
</g>
<circle cx="21.4" cy="20.8" r="7.6" fill="none" stroke="url(#goldleaf)" stroke-width="3.6"/>
<path d="M 24 24.2 L 30.8 31" stroke="url(#goldleaf)" stroke-width="3.6" stroke-linecap="round"/>
<path d="M 14.6 17.6 A 7.6 7.6 0 0 1 19.4 13.5" fill="none" stroke="#fff3c6" stroke-width="1" stroke-linecap="round" opacity="0.8"/>
<path d="M 6.2 17 A 16.5 16.5 0 0 1 17 5.6" fill="none" stroke="#ffffff" stroke-width="1" stroke-linecap="round" opacity="0.25"/>
""" % {"cream": CREAM, "ink": INK, "gold": GOLD, "dots": "\n".join(dots)}
    defs = (
        '<radialGradient id="seal" cx="0.4" cy="0.35" r="0.75">'
        '<stop offset="0" stop-color="#3a4a80"/><stop offset="1" stop-color="%s"/></radialGradient>'
        '<linearGradient id="goldleaf" x1="0" y1="0" x2="1" y2="1">'
        '<stop offset="0" stop-color="#f6d98a"/><stop offset="0.55" stop-color="%s"/>'
        '<stop offset="1" stop-color="#b07f2c"/></linearGradient>' % (NAVY, GOLD))
    svg = ('<?xml version="1.0" encoding="UTF-8"?>\n'
           '<svg xmlns="http://www.w3.org/2000/svg" width="44" height="44" viewBox="0 0 44 44">\n'
           '<defs>%s</defs>%s</svg>\n' % (defs, body))
    here = os.path.dirname(os.path.abspath(__file__))
    with open(os.path.join(here, "logo.svg"), "w") as out:
        out.write(svg)


if __name__ == "__main__":
    main()
