"""The performer: a street trombonist on a die-cut card.

Writes pelloran.svg (104 x 167 design pixels). The feet stand at (30.04, 157.07):
the editor scales and sways the card about that point, so the stance is centred on it.
Outside the cut line the card is transparent; the cut runs a paper border's width
around the figure.
"""

import math
import os

from paper import INK, PAPER, PAPER_EDGE, fmt, poly, svg

W, H = 104, 167
FEET = (30.04, 157.07)

COAT = "#2f5f66"
COAT_DARK = "#22474f"
TROUSERS = "#3b3147"
SKIN = "#eab998"
HAT = "#3a2c40"
SCARF = "#c8553b"
BRASS = "#e3b24b"
BRASS_LIGHT = "#f8dc8c"
BRASS_DARK = "#a87a2a"
SHOE = "#2a2231"

shapes = []     # (kind, d, fill, extra) drawn in order; the cut line follows all of them


def fill(d, colour, ink=1.0):
    shapes.append(("fill", d, colour, ink))


def line(d, colour, width, ink=1.0):
    shapes.append(("line", d, colour, width, ink))


# The trombone is drawn in its own frame: x along the slide, tilted a little upward.
MOUTH = (47.5, 37.5)
TILT = math.radians(-9.0)


def horn(x, y):
    c, s = math.cos(TILT), math.sin(TILT)
    return (MOUTH[0] + x * c - y * s, MOUTH[1] + x * s + y * c)


def hpoly(points, close=True):
    return poly([horn(x, y) for x, y in points], close)


def figure():
    fx, fy = FEET
    # Contact shadow on the card's foot.
    fill("M %s %s a 19 3.2 0 1 0 38 0 a 19 3.2 0 1 0 -38 0 Z" % (fmt(fx - 17), fmt(fy + 0.6)), "#8c7f86", 0)
    # Legs: the back leg trails, the front leg steps toward the music.
    fill(poly([(24, 104), (34, 104), (29, 128), (25, 150), (19, 150), (21, 128)]), TROUSERS)
    fill(poly([(30, 104), (41, 104), (40, 128), (41, 150), (35, 150), (33, 128)]), mix_dark(TROUSERS))
    # Shoes, soles on the feet line.
    fill("M 14 157 C 13 152 16 149 20 149 L 26 149 C 28 152 30 154 31 157 Z", SHOE)
    fill("M 33 157 L 33 149.5 L 40 149.5 C 44 151 47 153 47 157 Z", SHOE)
    # Long coat with flying tails.
    fill("M 24 50 C 18 62 15 84 10 110 C 16 114 22 112 27 115 C 31 110 36 114 41 112 "
         "C 44 100 43 78 42 56 C 40 50 30 46 24 50 Z", COAT)
    fill("M 24 52 C 19 66 16 86 11 109 C 15 111 18 110 21 111 C 22 94 24 72 27 56 Z", COAT_DARK, 0)
    line("M 36 60 C 37 75 38 92 38 108", COAT_DARK, 0.9, 0)
    for y in (66, 78, 90):
        fill("M %s %s a 1.3 1.3 0 1 0 2.6 0 a 1.3 1.3 0 1 0 -2.6 0 Z" % (fmt(38.2), fmt(y)), BRASS, 0.6)
    # Back arm, bent up to hold the horn at the lips.
    fill(poly([(27, 55), (33, 52), (44, 62), (50, 48), (55, 50), (48, 69), (42, 70)]), COAT_DARK)
    # Head in profile: puffed cheek, closed eye, nose, ear and a curl of hair under the hat.
    fill("M 33 21 C 41 19 47 24 47.5 30 C 49.5 31 50 33 48 34.5 C 48.5 38 47 42 43 44 "
         "C 38 46.5 32 45 29.5 41 C 26 36 26 25 33 21 Z", SKIN)
    fill("M 28 22 C 25 25 25 31 27 35 C 29 33 30 28 32 25 Z", "#5a3a2e", 0.7)
    fill("M 41 33.5 C 44 31 47.5 33 47 36.5 C 46 39 42.5 39.5 41 37.5 Z", "#f3c4a4", 0.6)
    line("M 40.2 34.6 a 1.4 1.4 0 1 0 0.1 0", "#e58f7a", 1.1, 0)
    line("M 40.4 27.8 Q 42.2 29.4 44.2 27.8", INK, 0.9, 0)
    line("M 39.6 24.9 Q 42.2 23.6 45 24.6", INK, 0.8, 0)
    line("M 33.2 31 a 2.2 2.8 0 1 0 0.1 0", "#d39a7c", 0.9, 0)
    # Hat: a brimmed hat tipped back.
    fill("M 25 16 C 26 8 32 5 39 7 C 44 8 46 12 45 18 Z", HAT)
    fill("M 21 19 C 28 16 40 15 50 17 C 48 20 38 21 22 21.5 Z", HAT)
    fill("M 25.5 15 C 32 13 39 13 45 15 L 44.8 17.3 C 39 15.6 32 15.6 25.4 17.2 Z", SCARF, 0.6)
    # Scarf with a tail streaming back.
    fill("M 29 44 C 34 48 40 48 43 45 L 44 50 C 39 53 32 53 27 50 Z", SCARF)
    fill("M 28 47 C 22 50 14 52 6 50 C 9 55 16 58 24 56 C 27 55 29 53 30 50 Z", SCARF)
    line("M 9 51.5 L 7 54 M 12 52.5 L 10.5 55.5", SCARF, 1.2, 0)
    trombone()
    # Front arm reaching out to the slide, drawn over the horn's body.
    fill(poly([(36, 53), (42, 51)] + [horn(35, 10), horn(38, 4), horn(33, 3)] + [(38, 61)]), COAT)
    hand = horn(37.5, 6.2)
    fill("M %s %s a 3.2 3.2 0 1 0 6.4 0 a 3.2 3.2 0 1 0 -6.4 0 Z" % (fmt(hand[0] - 3.2), fmt(hand[1])), SKIN)
    back = horn(4.5, 7.5)
    fill("M %s %s a 3 3 0 1 0 6 0 a 3 3 0 1 0 -6 0 Z" % (fmt(back[0] - 3), fmt(back[1])), SKIN)


def mix_dark(c):
    return "#" + "".join("%02x" % int(int(c[i:i + 2], 16) * 0.8) for i in (1, 3, 5))


def trombone():
    slide = 47.0
    # Outer slide tubes and the end bow.
    line(hpoly([(0, 2.2), (slide, 2.2)], False), BRASS, 2.4)
    line(hpoly([(2, 7.6), (slide, 7.6)], False), BRASS, 2.4)
    bow_c = horn(slide, 4.9)
    end = horn(slide + 2.7, 4.9)
    fill("M %s %s A 2.7 2.7 0 0 1 %s %s A 2.7 2.7 0 0 1 %s %s L %s %s A 1 1 0 0 0 %s %s L %s %s Z"
         % (fmt(horn(slide, 1)[0]), fmt(horn(slide, 1)[1]), fmt(end[0]), fmt(end[1]),
            fmt(horn(slide, 8.8)[0]), fmt(horn(slide, 8.8)[1]), fmt(horn(slide, 6.4)[0]), fmt(horn(slide, 6.4)[1]),
            fmt(horn(slide, 3.4)[0]), fmt(horn(slide, 3.4)[1]), fmt(horn(slide, 1)[0]), fmt(horn(slide, 1)[1])),
         BRASS)
    # Slide brace.
    line(hpoly([(36, 2.2), (36, 7.6)], False), BRASS_DARK, 1.4)
    line(hpoly([(0.2, 1.7), (slide - 1, 1.7)], False), BRASS_LIGHT, 0.7, 0)
    # Bell section: a tube back over the shoulder and the bell opening forward.
    line(hpoly([(2.5, 0.5), (5.5, -5.5), (24, -6.5)], False), BRASS, 2.2)
    bell = [(22, -6), (30, -5), (36, -2.5), (40, 1.2), (40.8, -8), (40, -17.2), (36, -13.5), (30, -10.5),
            (22, -9)]
    fill("M %s %s C %s %s %s %s %s %s L %s %s C %s %s %s %s %s %s Z"
         % (fmt(horn(*bell[0])[0]), fmt(horn(*bell[0])[1]),
            fmt(horn(30, -5.5)[0]), fmt(horn(30, -5.5)[1]), fmt(horn(36, -3)[0]), fmt(horn(36, -3)[1]),
            fmt(horn(40, 1.4)[0]), fmt(horn(40, 1.4)[1]),
            fmt(horn(40, -16.4)[0]), fmt(horn(40, -16.4)[1]),
            fmt(horn(36, -12)[0]), fmt(horn(36, -12)[1]), fmt(horn(30, -10)[0]), fmt(horn(30, -10)[1]),
            fmt(horn(22, -9)[0]), fmt(horn(22, -9)[1])), BRASS)
    rim_c = horn(40.2, -7.5)
    fill("M %s %s a 2.6 9 %s 1 0 0.1 0 Z" % (fmt(rim_c[0]), fmt(rim_c[1] - 9), fmt(math.degrees(TILT))),
         BRASS_DARK, 0.9)
    line(hpoly([(24, -8.4), (37, -14.5)], False), BRASS_LIGHT, 0.8, 0)
    # Mouthpiece.
    fill(hpoly([(-1.2, 0.3), (1.5, 1), (1.5, 3.4), (-1.2, 4.1)]), BRASS_DARK, 0.7)


def card():
    body = []
    cut_edge = []
    cut = []
    art = []
    for s in shapes:
        if s[0] == "fill":
            _, d, colour, ink = s
            cut_edge.append('<path d="%s" fill="%s" stroke="%s" stroke-width="8.4"/>' % (d, PAPER_EDGE, PAPER_EDGE))
            cut.append('<path d="%s" fill="%s" stroke="%s" stroke-width="6.8"/>' % (d, PAPER, PAPER))
            art.append('<path d="%s" fill="%s"%s/>'
                       % (d, colour, ' stroke="%s" stroke-width="%s"' % (INK, fmt(ink)) if ink else ""))
        else:
            _, d, colour, width, ink = s
            cut_edge.append('<path d="%s" fill="none" stroke="%s" stroke-width="%s"/>'
                            % (d, PAPER_EDGE, fmt(width + 8.4)))
            cut.append('<path d="%s" fill="none" stroke="%s" stroke-width="%s"/>' % (d, PAPER, fmt(width + 6.8)))
            if ink:
                art.append('<path d="%s" fill="none" stroke="%s" stroke-width="%s"/>' % (d, INK, fmt(width + 2 * ink)))
            art.append('<path d="%s" fill="none" stroke="%s" stroke-width="%s"/>' % (d, colour, fmt(width)))
    body.append('<g stroke-linejoin="round" stroke-linecap="round">')
    # A gentle bridge under the arms and horn keeps the die cut smooth.
    bridge = poly([(28, 50), (44, 44), (58, 40), (60, 46), (44, 60), (40, 100), (30, 100)])
    body.append('<path d="%s" fill="%s" stroke="%s" stroke-width="8.4"/>' % (bridge, PAPER_EDGE, PAPER_EDGE))
    body += cut_edge
    body.append('<path d="%s" fill="%s" stroke="%s" stroke-width="6.8"/>' % (bridge, PAPER, PAPER))
    body += cut
    body.append('<g id="cut">%s</g>' % "".join(art))
    body.append('</g>')
    return "\n".join(body)


def main():
    figure()
    here = os.path.dirname(os.path.abspath(__file__))
    with open(os.path.join(here, "pelloran.svg"), "w") as f:
        f.write(svg(W, H, card()))


if __name__ == "__main__":
    main()
