"""The pull tab: a paper tongue lying on the near pavement, pulled all the way out of the slit.

Writes tab.svg (131 x 151 design pixels, placed at (461, 366) on the page). The tongue is
drawn flat on the ground in the page's perspective, so its sides run toward the vanishing
point: scaling the picture about that point, as the editor does at shorter distances,
slides the tongue back along itself into the slit. Its top edge lies along the slit line;
the rounded red end with the thumb hole is the part that still shows at the nearest distance.
"""

import math
import os

from paper import VP, INK, fmt, poly, svg

W, H = 131, 151
ORIGIN = (461.0, 366.0)
SLIT_A = (455.25, 374.08)
SLIT_B = (518.25, 366.8)

F = 300.0               # depth scale of the drawing: z = F / dy
# The tongue's sides as rays from the vanishing point. The near end is wider on the picture than
# the rays suggest (a ground circle bulges sideways as it comes closer), so the right ray is
# chosen for the rounded end to clear the right edge, not for the straight part to.
X_LEFT, X_RIGHT = 0.44, 0.74
BOTTOM = 147.5          # lowest row of the paper, leaving a small transparent margin
MARGIN = 2.0            # transparent pixels kept free beside and below the inked outline
INK_WIDTH = 1.1

RED = "#c4513a"
RED_DARK = "#983a2a"
CREAM = "#f6ead0"


def to_tab(x, z):
    """Ground point (lateral ray x, depth z) in the tab picture's pixels."""
    dy = F / z
    return (VP[0] + x * dy - ORIGIN[0], VP[1] + dy - ORIGIN[1])


def slit_z(x):
    """Depth at which the ray x crosses the slit line."""
    ax, ay = SLIT_A
    bx, by = SLIT_B
    m = (by - ay) / (bx - ax)
    # On the ray: px = VPx + x dy, py = VPy + dy; on the slit: py = ay + m (px - ax).
    dy = (ay - VP[1] + m * (VP[0] - ax)) / (1 - m * x)
    return F / dy


def z_of_row(y):
    return F / (y + ORIGIN[1] - VP[1])


Z_NEAR = z_of_row(BOTTOM)
R = (X_RIGHT - X_LEFT) / 2
XC = (X_LEFT + X_RIGHT) / 2
ZC = Z_NEAR + R
# The paper runs a little past the slit line; that part is clipped on the page.
Z_TOP_LEFT = slit_z(X_LEFT) * 1.02
Z_TOP_RIGHT = slit_z(X_RIGHT) * 1.02


def outline():
    pts = [to_tab(X_LEFT, Z_TOP_LEFT), to_tab(X_RIGHT, Z_TOP_RIGHT), to_tab(X_RIGHT, ZC)]
    for i in range(1, 24):
        a = math.pi * i / 24
        pts.append(to_tab(XC + R * math.cos(a), ZC - R * math.sin(a)))
    pts.append(to_tab(X_LEFT, ZC))
    return pts


def ground_circle(xc, zc, r, n=28):
    return [to_tab(xc + r * math.cos(2 * math.pi * i / n), zc + r * math.sin(2 * math.pi * i / n)) for i in range(n)]


def band(z0, z1, inset=0.0):
    return [to_tab(X_LEFT + inset, z1), to_tab(X_RIGHT - inset, z1), to_tab(X_RIGHT - inset, z0),
            to_tab(X_LEFT + inset, z0)]


def end_cap(z_from, inset=0.0):
    """The rounded end from depth z_from down to the tip, as a closed outline."""
    pts = [to_tab(X_LEFT + inset, z_from), to_tab(X_RIGHT - inset, z_from), to_tab(X_RIGHT - inset, ZC)]
    r = R - inset
    for i in range(1, 24):
        a = math.pi * i / 24
        pts.append(to_tab(XC + r * math.cos(a), ZC - r * math.sin(a)))
    pts.append(to_tab(X_LEFT + inset, ZC))
    return pts


def chevron(zc, size):
    w = (X_RIGHT - X_LEFT) * 0.3
    return [to_tab(XC - w, zc + size), to_tab(XC, zc), to_tab(XC + w, zc + size),
            to_tab(XC + w, zc + size * 1.9), to_tab(XC, zc + size * 0.9), to_tab(XC - w, zc + size * 1.9)]


def check_fits():
    """Fail loudly rather than write a tab whose paper runs off its own picture.

    The lip past the slit line is left out: it is clipped away on the page and may reach the edge.
    """
    points = [to_tab(X_LEFT, slit_z(X_LEFT)), to_tab(X_RIGHT, slit_z(X_RIGHT))] + outline()[2:]
    reach = MARGIN + INK_WIDTH / 2
    left = min(x for x, _ in points)
    right = max(x for x, _ in points)
    bottom = max(y for _, y in points)
    if left < reach or right > W - reach or bottom > H - reach:
        raise SystemExit("tab.py: the paper (x %.2f..%.2f, bottom %.2f) leaves no %.1f px margin in %d x %d"
                         % (left, right, bottom, MARGIN, W, H))


def main():
    check_fits()
    hole = ground_circle(XC, ZC, R * 0.42)
    paper = poly(outline()) + " " + poly(list(reversed(hole)))
    body = []
    body.append('<clipPath id="paper"><path d="%s" clip-rule="evenodd"/></clipPath>' % paper)
    body.append('<g clip-path="url(#paper)">')
    body.append('<rect x="0" y="0" width="%d" height="%d" fill="url(#cream)"/>' % (W, H))
    # Ruler ticks along both edges: the tongue shows how far it has been pulled.
    ticks = []
    z = Z_NEAR + 2 * R + 0.06
    i = 0
    while z < Z_TOP_LEFT:
        length = 0.05 if i % 2 == 0 else 0.028
        ticks.append(poly([to_tab(X_LEFT + 0.012, z), to_tab(X_LEFT + 0.012 + length, z)], False))
        ticks.append(poly([to_tab(X_RIGHT - 0.012, z), to_tab(X_RIGHT - 0.012 - length, z)], False))
        z *= 1.06
        i += 1
    body.append('<path d="%s" stroke="%s" stroke-width="0.9" stroke-linecap="round"/>' % (" ".join(ticks), RED_DARK))
    # Chevrons pointing out of the slit, toward whoever pulls.
    for zc, s in ((Z_NEAR + 2 * R + 0.3, 0.05), (Z_NEAR + 2 * R + 0.1, 0.045)):
        body.append('<path d="%s" fill="%s"/>' % (poly(chevron(zc, s)), RED))
    # The red pull end with its printed rim.
    body.append('<path d="%s" fill="url(#red)"/>' % poly(end_cap(Z_NEAR + 2 * R + 0.02)))
    body.append('<path d="%s" fill="none" stroke="%s" stroke-width="1" stroke-dasharray="2.2 1.6"/>'
                % (poly(end_cap(Z_NEAR + 2 * R - 0.04, 0.03)), CREAM))
    # The paper curls down into the slit: shade its far end.
    body.append('<rect x="0" y="0" width="%d" height="%d" fill="url(#curl)"/>' % (W, H))
    body.append('</g>')
    # Ink on the cut edges, the thumb hole's rim shaded where the paper is thick.
    body.append('<path d="%s" fill="none" stroke="%s" stroke-width="%s" stroke-linejoin="round"/>'
                % (poly(outline()), INK, fmt(INK_WIDTH)))
    body.append('<path d="%s" fill="none" stroke="%s" stroke-width="%s"/>' % (poly(hole), INK, fmt(INK_WIDTH)))
    body.append('<path d="%s" fill="none" stroke="#f2b9a5" stroke-width="0.8" opacity="0.8"/>'
                % poly(ground_circle(XC, ZC, R * 0.47)))
    top = min(to_tab(X_LEFT, Z_TOP_LEFT)[1], to_tab(X_RIGHT, Z_TOP_RIGHT)[1])
    defs = (
        '<linearGradient id="cream" x1="0" y1="0" x2="0" y2="1">'
        '<stop offset="0" stop-color="#e9dcc0"/><stop offset="1" stop-color="%s"/></linearGradient>'
        '<linearGradient id="red" x1="0" y1="0" x2="1" y2="1">'
        '<stop offset="0" stop-color="#d4644a"/><stop offset="1" stop-color="%s"/></linearGradient>'
        '<linearGradient id="curl" gradientUnits="userSpaceOnUse" x1="0" y1="%s" x2="0" y2="%s">'
        '<stop offset="0" stop-color="#2a2231" stop-opacity="0.55"/>'
        '<stop offset="1" stop-color="#2a2231" stop-opacity="0"/></linearGradient>'
        % (CREAM, RED, fmt(top), fmt(top + 26)))
    here = os.path.dirname(os.path.abspath(__file__))
    with open(os.path.join(here, "tab.svg"), "w") as f:
        f.write(svg(W, H, "\n".join(body), defs))


if __name__ == "__main__":
    main()
