"""The page: a dusk street seen from the near pavement, drawn as a pop-up book spread.

Writes panel.svg (720 x 540 design pixels). The perspective comes from the layout:
horizon 240.61, vanishing point (405.35, 240.61), the card's rail from the feet
(433.04, 347.07) to the rail end (422.13, 287.9) on the far pavement, the slit
from (455.25, 374.08) to (518.25, 366.8) in the near pavement, and the logo badge
in the corner 670..714 x 490..534, which stays plain.
"""

import math
import os

from paper import VP, HORIZON, INK, fmt, poly, ground, wall, lerp, mix, Rng, svg

W, H = 720, 540
FEET = (433.04, 347.07)
RAIL_END = (422.13, 287.9)
SLIT_A = (455.25, 374.08)
SLIT_B = (518.25, 366.8)

# Ground rays (dx per dy below the horizon).
K_LEFT_WALL = -3.4
K_LEFT_KERB = -1.3
K_RIGHT_KERB = 0.15      # the far pavement's kerb, just left of the card's rail
K_RIGHT_WALL = 3.1

NEAR_EDGE = 357.0        # top edge of the near pavement, the front flat of the page
C = 100.0                # depth scale: dy = C / z

out = []


def add(s):
    out.append(s)


def dy_of(z):
    return C / z


# ---------------------------------------------------------------- sky

def sky():
    add('<rect x="0" y="0" width="720" height="%s" fill="url(#sky)"/>' % fmt(HORIZON + 20))
    add('<ellipse cx="%s" cy="%s" rx="240" ry="120" fill="url(#glow)"/>' % (fmt(VP[0]), fmt(HORIZON)))
    rng = Rng(7)
    for _ in range(70):
        x, y = rng.range(230, 580), rng.range(4, 150)
        r = rng.range(0.35, 0.95)
        add('<circle cx="%s" cy="%s" r="%s" fill="#fff6d8" opacity="%s"/>'
            % (fmt(x), fmt(y), fmt(r), fmt(rng.range(0.35, 0.9) * (1 - y / 190))))
    for (x, y, s) in ((372, 58, 1.25),):
        # A paper crescent moon, cut from two circles.
        add('<path d="M %s %s a %s %s 0 1 0 %s %s a %s %s 0 1 1 %s %s Z" fill="#fbeec2" '
            'stroke="%s" stroke-width="0.9" stroke-linejoin="round"/>'
            % (fmt(x), fmt(y - 15 * s), fmt(15 * s), fmt(15 * s), fmt(0), fmt(30 * s),
               fmt(21 * s), fmt(21 * s), fmt(0), fmt(-30 * s), INK))
    # Paper-cut clouds drifting over the far end of the street.
    for (cx, cy, s, tone) in ((325, 150, 1.0, "#d99aa0"), (492, 118, 0.8, "#c98e9f"), (440, 190, 0.7, "#efb59a")):
        bumps = [(-30, 4, 12), (-14, -4, 15), (6, -8, 17), (26, -2, 13), (40, 5, 9)]
        d = []
        for bx, by, r in bumps:
            d.append('M %s %s a %s %s 0 1 0 %s 0 a %s %s 0 1 0 %s 0'
                     % (fmt(cx + (bx - r) * s), fmt(cy + by * s), fmt(r * s), fmt(r * s), fmt(2 * r * s),
                        fmt(r * s), fmt(r * s), fmt(-2 * r * s)))
        base = 'M %s %s H %s V %s H %s Z' % (fmt(cx - 34 * s), fmt(cy + 2 * s), fmt(cx + 44 * s),
                                             fmt(cy + 12 * s), fmt(cx - 34 * s))
        add('<g opacity="0.92"><path d="%s %s" fill="%s"/></g>' % (" ".join(d), base, tone))


def far_town():
    """Roofs and a spire at the far end of the street, behind everything else."""
    rng = Rng(11)
    x = 340.0
    d = ["M 330 %s" % fmt(HORIZON + 1)]
    windows = []
    while x < 475:
        w = rng.range(7, 15)
        top = HORIZON - rng.range(9, 24)
        if 398 < x < 410:
            # The spire that marks the vanishing point.
            d.append("L %s %s L %s %s L %s %s L %s %s L %s %s"
                     % (fmt(x), fmt(HORIZON - 26), fmt(x + 2.5), fmt(HORIZON - 40), fmt(x + 5), fmt(HORIZON - 57),
                        fmt(x + 7.5), fmt(HORIZON - 40), fmt(x + 10), fmt(HORIZON - 26)))
            x += 10
            continue
        if rng.next() < 0.4:
            d.append("L %s %s L %s %s L %s %s" % (fmt(x), fmt(top + 4), fmt(x + w / 2), fmt(top - 3),
                                                  fmt(x + w), fmt(top + 4)))
        else:
            d.append("L %s %s L %s %s" % (fmt(x), fmt(top), fmt(x + w), fmt(top)))
        for _ in range(2):
            if rng.next() < 0.6:
                windows.append((x + rng.range(2, w - 3), rng.range(top + 4, HORIZON - 3)))
        x += w
    d.append("L %s %s Z" % (fmt(x), fmt(HORIZON + 1)))
    add('<path d="%s" fill="#7b6a98" stroke="#5b4c78" stroke-width="0.6"/>' % " ".join(d))
    for wx, wy in windows:
        add('<rect x="%s" y="%s" width="1.6" height="2.2" fill="#ffd98a"/>' % (fmt(wx), fmt(wy)))


# ---------------------------------------------------------------- ground

def street_floor():
    far = 2.0
    near = H - HORIZON + 40
    # Road and both pavements, as fans from the vanishing point.
    add('<path d="%s" fill="url(#road)"/>' % poly([ground(K_LEFT_KERB, far), ground(K_RIGHT_KERB, far),
                                                  ground(K_RIGHT_KERB, near), ground(K_LEFT_KERB, near)]))
    add('<path d="%s" fill="url(#pave)"/>' % poly([ground(K_RIGHT_KERB, far), ground(K_RIGHT_WALL, far),
                                                  ground(K_RIGHT_WALL, near), ground(K_RIGHT_KERB, near)]))
    add('<path d="%s" fill="url(#paveL)"/>' % poly([ground(K_LEFT_WALL, far), ground(K_LEFT_KERB, far),
                                                   ground(K_LEFT_KERB, near), ground(K_LEFT_WALL, near)]))
    # Cobble rows across the road, closer together toward the horizon.
    rows = []
    z = 0.8
    i = 0
    while True:
        dy = dy_of(z)
        if dy < 3.5:
            break
        z2 = z * 1.075
        dy2 = dy_of(z2)
        nk = 9
        for j in range(nk):
            a = lerp(K_LEFT_KERB, K_RIGHT_KERB, (j + (0.5 if i % 2 else 0)) / nk)
            b = lerp(K_LEFT_KERB, K_RIGHT_KERB, (j + 1 + (0.5 if i % 2 else 0)) / nk)
            b = min(b, K_RIGHT_KERB)
            if a >= K_RIGHT_KERB:
                continue
            gap = 0.012
            quad = [ground(a + gap, dy - 0.6 * dy / 40), ground(b - gap, dy - 0.6 * dy / 40),
                    ground(b - gap, dy2 + 0.5 * dy / 40), ground(a + gap, dy2 + 0.5 * dy / 40)]
            rows.append(poly(quad))
        z = z2
        i += 1
    add('<path d="%s" fill="#5d6a8a" opacity="0.55"/>' % " ".join(rows))
    # Slabs on the far pavement: joints along the street and across it.
    joints = []
    for t in (0.33, 0.66):
        k = lerp(K_RIGHT_KERB + 0.12, K_RIGHT_WALL, t)
        joints.append(poly([ground(k, 2), ground(k, near)], close=False))
    z = 0.8
    while dy_of(z) > 4:
        dy = dy_of(z)
        joints.append(poly([ground(K_RIGHT_KERB + 0.12, dy), ground(K_RIGHT_WALL, dy)], close=False))
        joints.append(poly([ground(K_LEFT_WALL, dy), ground(K_LEFT_KERB - 0.1, dy)], close=False))
        z *= 1.22
    add('<path d="%s" fill="none" stroke="#8f8398" stroke-width="0.7" opacity="0.8"/>' % " ".join(joints))
    # Kerb stones: a lighter band along each pavement edge.
    for k0, k1 in ((K_RIGHT_KERB, K_RIGHT_KERB + 0.12), (K_LEFT_KERB - 0.1, K_LEFT_KERB)):
        add('<path d="%s" fill="#d9cdbf"/>' % poly([ground(k0, 1.5), ground(k1, 1.5), ground(k1, near),
                                                   ground(k0, near)]))
        add('<path d="%s" fill="none" stroke="%s" stroke-width="0.9"/>'
            % (poly([ground(k0, 1.5), ground(k0, near)], close=False), INK))
    # The slot in which the card slides back along the far pavement.
    fx, fy = FEET
    rx, ry = RAIL_END
    ux, uy = (rx - fx), (ry - fy)
    a = (fx - ux * 0.05, fy - uy * 0.05)
    b = (rx + ux * 0.05, ry + uy * 0.05)
    add('<path d="M %s %s L %s %s" stroke="#4a4058" stroke-width="1.5" stroke-linecap="round"/>'
        % (fmt(a[0]), fmt(a[1]), fmt(b[0]), fmt(b[1])))
    add('<path d="M %s %s L %s %s" stroke="#f4eadb" stroke-width="0.6" stroke-linecap="round" opacity="0.8"/>'
        % (fmt(a[0] + 0.9), fmt(a[1] + 0.2), fmt(b[0] + 0.7), fmt(b[1] + 0.2)))


# ---------------------------------------------------------------- facades

LEFT_HOUSES = ["#c8694c", "#e0b25a", "#8fa88f", "#d7907f", "#6f8fa6", "#e6cf9a", "#b7674f", "#9a86a8",
               "#d9a45b", "#7f9c8c", "#cf7b62", "#e3c38d", "#8a9bb6", "#c9826c"]
RIGHT_HOUSES = ["#6f8fa6", "#d29a5a", "#b65d4a", "#92a58b", "#e0bd82", "#8a7aa3", "#c77c62", "#7b9a95",
                "#d8ab6a", "#a8675a", "#8fa3b8", "#e1c68f", "#b87a5e", "#7e8ea7"]


def wall_quad(k, za, zb, va, vb):
    return [wall(k, dy_of(za), va), wall(k, dy_of(zb), va), wall(k, dy_of(zb), vb), wall(k, dy_of(za), vb)]


def facade(k, colours, seed, shade):
    """A row of narrow town houses along one side of the street, far ones first."""
    rng = Rng(seed)
    houses = []
    z = 0.6
    i = 0
    while z < 26:
        length = rng.range(1.5, 2.1) * (1 + z * 0.02)
        houses.append((z, z + length, rng.range(4.4, 5.8), rng.next(), colours[i % len(colours)], rng.next(),
                       rng.next()))
        z += length
        i += 1
    for z0, z1, v, roof, colour, lit_seed, shop in reversed(houses):
        base = mix(colour, "#3c3150", shade)
        trim = mix(base, "#fff3dc", 0.55)
        dark = mix(base, "#2a2231", 0.45)
        d0, d1 = dy_of(z0), dy_of(z1)
        big = d0 > 18          # near enough to show its small parts
        outline = [wall(k, d0, 0), wall(k, d1, 0)]
        if roof < 0.3:
            # Stepped gable.
            top = []
            steps = 3
            for s_ in range(steps + 1):
                t = s_ / (2 * steps + 1)
                top.append((lerp(z1, z0, t), v + s_ * 0.32))
                top.append((lerp(z1, z0, t + 1 / (2 * steps + 1)), v + s_ * 0.32))
            for s_ in range(steps, -1, -1):
                t = 1 - (s_ + 1) / (2 * steps + 1)
                top.append((lerp(z1, z0, t), v + s_ * 0.32))
                top.append((lerp(z1, z0, t + 1 / (2 * steps + 1)), v + s_ * 0.32))
        elif roof < 0.55:
            top = [(z1, v), ((z0 + z1) / 2, v + 1.2), (z0, v)]
        else:
            top = [(z1, v + 0.3), (z0, v + 0.3)]
        outline += [wall(k, dy_of(zz), vv) for zz, vv in top]
        add('<path d="%s" fill="%s" stroke="%s" stroke-width="1" stroke-linejoin="round"/>'
            % (poly(outline), base, INK))
        if roof >= 0.55:
            # Cornice, and a chimney pot on some of the flat roofs.
            add('<path d="%s" fill="%s" stroke="%s" stroke-width="0.7"/>'
                % (poly(wall_quad(k, z0, z1, v, v + 0.3)), trim, INK))
            if lit_seed > 0.5:
                zc = lerp(z0, z1, 0.7)
                add('<path d="%s" fill="%s" stroke="%s" stroke-width="0.8"/>'
                    % (poly(wall_quad(k, zc, zc + 0.2, v + 0.3, v + 0.95)), dark, INK))
        elif roof < 0.55 and roof >= 0.3:
            # A round attic window in the gable.
            zc = (z0 + z1) / 2
            add('<path d="%s" fill="url(#lamplight)" stroke="%s" stroke-width="0.7"/>'
                % (poly(wall_quad(k, zc - 0.12, zc + 0.12, v + 0.15, v + 0.6)), INK))
        ground_floor = 1.95
        upper = 2 if v - ground_floor > 3.1 else 1
        sh = (v - ground_floor - 0.35) / upper
        # String course between the shop floor and the rooms above.
        add('<path d="%s" fill="%s" stroke="%s" stroke-width="0.5"/>'
            % (poly(wall_quad(k, z0, z1, ground_floor + 0.2, ground_floor + 0.3)), trim, INK))
        lr = Rng(int(lit_seed * 100000) + 1)
        if shop > 0.45:
            awning = ["#c8553b", "#f3e6c8"] if shop > 0.7 else ["#2f6f6a", "#f3e6c8"]
            # Shop window and door; the awning is rolled out over the window.
            wa, wb = lerp(z0, z1, 0.1), lerp(z0, z1, 0.62)
            add('<path d="%s" fill="url(#lamplight)" stroke="%s" stroke-width="0.9"/>'
                % (poly(wall_quad(k, wa, wb, 0.3, 1.45)), INK))
            if big:
                bars = [poly([wall(k, dy_of(lerp(wa, wb, t)), 0.3), wall(k, dy_of(lerp(wa, wb, t)), 1.45)], False)
                        for t in (1 / 3, 2 / 3)]
                bars.append(poly([wall(k, dy_of(wa), 1.18), wall(k, dy_of(wb), 1.18)], False))
                add('<path d="%s" stroke="%s" stroke-width="%s"/>' % (" ".join(bars), dark, fmt(max(0.8, d0 * 0.02))))
                # Goods on the shelf behind the glass.
                for j in range(5):
                    zj = lerp(wa, wb, 0.08 + 0.18 * j)
                    add('<path d="%s" fill="%s" opacity="0.75"/>'
                        % (poly(wall_quad(k, zj, zj + (wb - wa) * 0.1, 0.32, 0.32 + 0.18 + 0.12 * (j % 3))),
                           ["#b5553f", "#4f7d74", "#7a5d8c"][j % 3]))
                # Name board over the awning.
                add('<path d="%s" fill="%s" stroke="%s" stroke-width="0.8"/>'
                    % (poly(wall_quad(k, wa, wb, 1.86, 2.12)), dark, INK))
                add('<path d="%s" fill="none" stroke="#e0b04f" stroke-width="%s"/>'
                    % (poly(wall_quad(k, lerp(wa, wb, 0.03), lerp(wa, wb, 0.97), 1.9, 2.08)), fmt(max(0.5, d0 * 0.008))))
            add('<path d="%s" fill="%s" stroke="%s" stroke-width="0.9"/>'
                % (poly(wall_quad(k, lerp(z0, z1, 0.72), lerp(z0, z1, 0.9), 0, 1.5)), dark, INK))
            stripes = 7
            for j in range(stripes):
                za = lerp(lerp(z0, z1, 0.06), lerp(z0, z1, 0.66), j / stripes)
                zb = lerp(lerp(z0, z1, 0.06), lerp(z0, z1, 0.66), (j + 1) / stripes)
                add('<path d="%s" fill="%s"/>' % (poly(wall_quad(k, za, zb, 1.5, 1.82)), awning[j % 2]))
            add('<path d="%s" fill="none" stroke="%s" stroke-width="0.8"/>'
                % (poly(wall_quad(k, lerp(z0, z1, 0.06), lerp(z0, z1, 0.66), 1.5, 1.82)), INK))
        else:
            add('<path d="%s" fill="%s" stroke="%s" stroke-width="0.9"/>'
                % (poly(wall_quad(k, lerp(z0, z1, 0.15), lerp(z0, z1, 0.36), 0, 1.5)), dark, INK))
            add('<path d="%s" fill="url(#lamplight)" stroke="%s" stroke-width="0.7"/>'
                % (poly(wall_quad(k, lerp(z0, z1, 0.15), lerp(z0, z1, 0.36), 1.55, 1.78)), INK))
            lit = lr.next() < 0.5
            add('<path d="%s" fill="%s" stroke="%s" stroke-width="0.9"/>'
                % (poly(wall_quad(k, lerp(z0, z1, 0.55), lerp(z0, z1, 0.85), 0.45, 1.5)),
                   "url(#lamplight)" if lit else "#3d4466", INK))
        for s_ in range(upper):
            va = ground_floor + 0.35 + s_ * sh + sh * 0.12
            vb = ground_floor + 0.35 + s_ * sh + sh * 0.8
            for b in range(2):
                za = lerp(z0, z1, 0.16 + 0.42 * b)
                zb = lerp(z0, z1, 0.42 + 0.42 * b)
                lit = lr.next() < 0.42
                add('<path d="%s" fill="%s" stroke="%s" stroke-width="0.8"/>'
                    % (poly(wall_quad(k, za, zb, va, vb)), "url(#lamplight)" if lit else "#3d4466", INK))
                if not big:
                    continue
                # Curtains drawn back at either side of the pane.
                curtain = "#e7c9a0" if lit else "#6a6f93"
                for zc0, zc1 in ((za, lerp(za, zb, 0.22)), (zb, lerp(za, zb, 0.78))):
                    drape = [wall(k, dy_of(zc0), vb), wall(k, dy_of(zc1), vb),
                             wall(k, dy_of(lerp(zc0, zc1, 0.35)), lerp(va, vb, 0.45)), wall(k, dy_of(zc0), va + 0.05)]
                    add('<path d="%s" fill="%s" opacity="0.85"/>' % (poly(drape), curtain))
                zm, vm = (za + zb) / 2, va + (vb - va) * 0.55
                add('<path d="%s %s" stroke="%s" stroke-width="0.6" opacity="0.85"/>'
                    % (poly([wall(k, dy_of(zm), va), wall(k, dy_of(zm), vb)], False),
                       poly([wall(k, dy_of(za), vm), wall(k, dy_of(zb), vm)], False), INK))
                # Shutters beside the window and a sill under it.
                w = (zb - za) * 0.42
                for zs0, zs1 in ((za - w, za), (zb, zb + w)):
                    add('<path d="%s" fill="%s" stroke="%s" stroke-width="0.6"/>'
                        % (poly(wall_quad(k, zs0, zs1, va, vb)), dark, INK))
                add('<path d="%s" fill="%s" stroke="%s" stroke-width="0.5"/>'
                    % (poly(wall_quad(k, za - 0.04, zb + 0.04, va - 0.1, va)), trim, INK))
                if lr.next() < 0.35:
                    # A window box of flowers.
                    add('<path d="%s" fill="#5c7a4a" stroke="%s" stroke-width="0.5"/>'
                        % (poly(wall_quad(k, za, zb, va - 0.28, va - 0.1)), INK))
                    for j in range(5):
                        p = wall(k, dy_of(lerp(za, zb, (j + 0.5) / 5)), va - 0.06)
                        add('<circle cx="%s" cy="%s" r="%s" fill="%s"/>'
                            % (fmt(p[0]), fmt(p[1]), fmt(max(0.6, dy_of(za) * 0.012)),
                               ["#e85d75", "#f4d35e", "#f29e4c"][j % 3]))


def planters():
    """Clipped bay trees in tubs along both pavements, close to the walls and clear of the card."""
    for k, zs in ((K_LEFT_WALL + 0.45, (1.3, 2.2, 4.1, 9.5)), (K_RIGHT_WALL - 0.45, (1.4, 2.5, 4.6, 11.0))):
        for z in zs:
            dy = dy_of(z)
            x, y = ground(k, dy)
            s = dy / 100.0
            tub = [(x - 9 * s, y - 13 * s), (x + 9 * s, y - 13 * s), (x + 7 * s, y), (x - 7 * s, y)]
            add('<path d="%s" fill="#8a4f3a" stroke="%s" stroke-width="%s" stroke-linejoin="round"/>'
                % (poly(tub), INK, fmt(max(0.5, s))))
            add('<path d="M %s %s V %s" stroke="#5a3a2e" stroke-width="%s"/>'
                % (fmt(x), fmt(y - 13 * s), fmt(y - 40 * s), fmt(max(0.6, 2.4 * s))))
            add('<circle cx="%s" cy="%s" r="%s" fill="#4f7a4f" stroke="%s" stroke-width="%s"/>'
                % (fmt(x), fmt(y - 52 * s), fmt(16 * s), INK, fmt(max(0.5, s))))
            add('<circle cx="%s" cy="%s" r="%s" fill="#6b9a5e"/>'
                % (fmt(x - 4 * s), fmt(y - 56 * s), fmt(8 * s)))


def festoons():
    """Strings of lamps hung across the street, high above the card's path."""
    for z, sag in ((1.7, 0.5), (3.2, 0.45), (6.5, 0.4), (13.0, 0.35)):
        dy = dy_of(z)
        a = wall(K_LEFT_WALL, dy, 3.6)
        b = wall(K_RIGHT_WALL, dy, 3.6)
        mid = ((a[0] + b[0]) / 2, a[1] + sag * dy)
        add('<path d="M %s %s Q %s %s %s %s" fill="none" stroke="%s" stroke-width="%s"/>'
            % (fmt(a[0]), fmt(a[1]), fmt(mid[0]), fmt(mid[1] + sag * dy * 0.9), fmt(b[0]), fmt(b[1]), INK,
               fmt(max(0.5, dy * 0.012))))
        n = 13
        for j in range(1, n):
            t = j / n
            x = (1 - t) ** 2 * a[0] + 2 * t * (1 - t) * mid[0] + t * t * b[0]
            y = (1 - t) ** 2 * a[1] + 2 * t * (1 - t) * (mid[1] + sag * dy * 0.9) + t * t * b[1]
            r = max(0.7, dy * 0.028)
            add('<circle cx="%s" cy="%s" r="%s" fill="url(#bulbglow)"/>' % (fmt(x), fmt(y + r), fmt(r * 3.2)))
            add('<circle cx="%s" cy="%s" r="%s" fill="%s" stroke="%s" stroke-width="%s"/>'
                % (fmt(x), fmt(y + r), fmt(r), ["#ffe08a", "#ffb36b", "#fff1c2"][j % 3], INK, fmt(r * 0.3)))


def street_lamps():
    """Gas lamps along both pavements, clear of the card's path."""
    for k, zs in ((K_LEFT_KERB - 0.25, (0.95, 2.6, 7.0)), (1.5, (1.05, 3.0, 8.0))):
        for z in zs:
            dy = dy_of(z)
            x, y = ground(k, dy)
            if y > NEAR_EDGE + 30:
                continue
            top = wall(k, dy, 2.3)
            s = dy / 100.0
            add('<ellipse cx="%s" cy="%s" rx="%s" ry="%s" fill="url(#lampglow)"/>'
                % (fmt(top[0]), fmt(top[1]), fmt(40 * s), fmt(40 * s)))
            add('<path d="M %s %s L %s %s" stroke="%s" stroke-width="%s" stroke-linecap="round"/>'
                % (fmt(x), fmt(y), fmt(top[0]), fmt(top[1] + 4 * s), INK, fmt(max(0.8, 2.6 * s))))
            lamp = [(top[0] - 5 * s, top[1] - 2 * s), (top[0] + 5 * s, top[1] - 2 * s),
                    (top[0] + 3.5 * s, top[1] + 6 * s), (top[0] - 3.5 * s, top[1] + 6 * s)]
            add('<path d="%s" fill="#ffe7a3" stroke="%s" stroke-width="%s" stroke-linejoin="round"/>'
                % (poly(lamp), INK, fmt(max(0.5, 1.0 * s))))
            cap = [(top[0] - 6.5 * s, top[1] - 2 * s), (top[0] + 6.5 * s, top[1] - 2 * s),
                   (top[0], top[1] - 7 * s)]
            add('<path d="%s" fill="%s"/>' % (poly(cap), INK))


# ---------------------------------------------------------------- near pavement

def near_pavement():
    # The front flat stands proud of the street and casts a soft shadow back onto it.
    add('<rect x="-10" y="%s" width="740" height="14" fill="url(#flatshadow)"/>' % fmt(NEAR_EDGE - 13))
    add('<rect x="-10" y="%s" width="740" height="%s" fill="url(#nearpave)"/>'
        % (fmt(NEAR_EDGE), fmt(H - NEAR_EDGE + 10)))
    # Kerb along the flat's top edge.
    add('<rect x="-10" y="%s" width="740" height="7" fill="#e4d8c6"/>' % fmt(NEAR_EDGE))
    add('<path d="M -10 %s H 730" stroke="%s" stroke-width="1.2"/>' % (fmt(NEAR_EDGE), INK))
    add('<path d="M -10 %s H 730" stroke="#9c8e84" stroke-width="0.8"/>' % fmt(NEAR_EDGE + 7))
    joints = []
    for x in range(-20, 740, 46):
        joints.append("M %s %s V %s" % (fmt(x), fmt(NEAR_EDGE), fmt(NEAR_EDGE + 7)))
    add('<path d="%s" stroke="#a79a90" stroke-width="0.9" fill="none"/>' % " ".join(joints))
    # Paving slabs in perspective: joints run toward the vanishing point, rows widen toward us.
    rows = [NEAR_EDGE + 7 - HORIZON]
    while HORIZON + rows[-1] < H + 5:
        rows.append(rows[-1] * 1.28)
    rays = [0.2 + i * 0.55 for i in range(-14, 15)]
    rng = Rng(31)
    slabs = []
    for r0, r1 in zip(rows, rows[1:]):
        for k0, k1 in zip(rays, rays[1:]):
            tone = mix("#d6cdc4", ["#c9bcb2", "#e2dad2", "#cfc6c0"][int(rng.next() * 3)], rng.range(0.2, 0.8))
            slabs.append('<path d="%s" fill="%s"/>' % (poly([ground(k0, r0), ground(k1, r0), ground(k1, r1),
                                                             ground(k0, r1)]), tone))
    add('<g stroke="#a79a90" stroke-width="0.9" stroke-linejoin="round">%s</g>' % "".join(slabs))
    # One plain square stone under the maker's badge keeps that corner calm.
    add('<rect x="655" y="479" width="80" height="80" fill="#d3cac2" stroke="#a79a90" stroke-width="0.9"/>')
    # A drain cover, shown flat on the ground.
    add('<g transform="translate(292 474) scale(1 0.32)">'
        '<circle r="34" fill="#8d8590" stroke="%s" stroke-width="2.6"/>'
        '<circle r="27" fill="none" stroke="#6d6572" stroke-width="2.4"/>'
        '<path d="M -24 -8 H 24 M -26 0 H 26 M -24 8 H 24 M -18 -16 H 18 M -18 16 H 18" stroke="#6d6572" '
        'stroke-width="2.2"/></g>' % INK)
    # Chalk music on the paving, left by someone who likes the tune.
    add('<g transform="translate(104 452) skewX(-28) scale(1.45 0.72)" fill="none" stroke="#fffaf0" '
        'stroke-width="2.6" stroke-linecap="round" stroke-linejoin="round" opacity="0.75">'
        '<path d="M 0 0 V -44 L 34 -52 V -8"/><path d="M 0 -36 L 34 -44"/>'
        '<ellipse cx="-6" cy="2" rx="8" ry="5.5" transform="rotate(-20 -6 2)"/>'
        '<ellipse cx="28" cy="-6" rx="8" ry="5.5" transform="rotate(-20 28 -6)"/>'
        '<path d="M 66 -4 V -50 C 74 -44 82 -40 80 -28"/>'
        '<ellipse cx="60" cy="-2" rx="8" ry="5.5" transform="rotate(-20 60 -2)"/>'
        '<path d="M -40 18 C -20 8 10 26 40 14 C 70 2 96 20 120 10"/></g>')
    # A few fallen leaves, well away from the slit and the badge.
    rng = Rng(23)
    for (x, y, r) in ((120, 430, 20), (240, 500, -35), (300, 410, 60), (610, 410, 10), (60, 520, 80)):
        add('<path d="M 0 -4 C 3 -2 3 2 0 5 C -3 2 -3 -2 0 -4 Z" fill="%s" stroke="%s" stroke-width="0.5" '
            'transform="translate(%s %s) rotate(%s) scale(1.2)"/>'
            % (["#d9873e", "#c9613a", "#e1b04a"][int(rng.next() * 3)], INK, fmt(x), fmt(y), fmt(r)))


def slit():
    """The cut in the near pavement out of which the pull tab comes."""
    ax, ay = SLIT_A
    bx, by = SLIT_B
    # A dark gap, a little wider in the middle, with the cut paper's pale lip in front of it.
    nx, ny = -(by - ay), (bx - ax)
    ln = math.hypot(nx, ny)
    nx, ny = nx / ln, ny / ln
    gap = [(ax, ay), ((ax + bx) / 2 - nx * 1.6, (ay + by) / 2 - ny * 1.6), (bx, by),
           ((ax + bx) / 2 + nx * 1.4, (ay + by) / 2 + ny * 1.4)]
    add('<path d="M %s %s Q %s %s %s %s Q %s %s %s %s Z" fill="#1b1520"/>'
        % (fmt(gap[0][0]), fmt(gap[0][1]), fmt(gap[1][0] - nx * 1.6), fmt(gap[1][1] - ny * 1.6),
           fmt(gap[2][0]), fmt(gap[2][1]), fmt(gap[3][0] + nx * 1.4), fmt(gap[3][1] + ny * 1.4),
           fmt(gap[0][0]), fmt(gap[0][1])))
    add('<path d="M %s %s Q %s %s %s %s" fill="none" stroke="#fff8ea" stroke-width="0.9" stroke-linecap="round"/>'
        % (fmt(ax + 1), fmt(ay + 0.9), fmt((ax + bx) / 2 + nx * 2.9), fmt((ay + by) / 2 + ny * 2.9),
           fmt(bx - 1), fmt(by + 0.9)))


def page_edges():
    # The fold of the book runs down the spine at the left; the page darkens a little into it.
    add('<rect x="0" y="0" width="720" height="540" fill="url(#vignette)"/>')


def defs():
    return "".join([
        '<linearGradient id="sky" x1="0" y1="0" x2="0" y2="1">'
        '<stop offset="0" stop-color="#27305e"/><stop offset="0.45" stop-color="#6a5a8e"/>'
        '<stop offset="0.75" stop-color="#d08a8d"/><stop offset="1" stop-color="#f6c27e"/></linearGradient>',
        '<radialGradient id="glow"><stop offset="0" stop-color="#ffe3a0" stop-opacity="0.9"/>'
        '<stop offset="1" stop-color="#ffd08a" stop-opacity="0"/></radialGradient>',
        '<linearGradient id="road" gradientUnits="userSpaceOnUse" x1="0" y1="%s" x2="0" y2="540">'
        '<stop offset="0" stop-color="#c7a7a8"/><stop offset="0.25" stop-color="#8f88a6"/>'
        '<stop offset="1" stop-color="#6f6f93"/></linearGradient>' % fmt(HORIZON),
        '<linearGradient id="pave" gradientUnits="userSpaceOnUse" x1="0" y1="%s" x2="0" y2="540">'
        '<stop offset="0" stop-color="#e5c6b4"/><stop offset="0.3" stop-color="#cdbdbd"/>'
        '<stop offset="1" stop-color="#b9afb9"/></linearGradient>' % fmt(HORIZON),
        '<linearGradient id="paveL" gradientUnits="userSpaceOnUse" x1="0" y1="%s" x2="0" y2="540">'
        '<stop offset="0" stop-color="#ddb9a9"/><stop offset="0.3" stop-color="#c0adb0"/>'
        '<stop offset="1" stop-color="#a99ea9"/></linearGradient>' % fmt(HORIZON),
        '<linearGradient id="nearpave" x1="0" y1="0" x2="0" y2="1">'
        '<stop offset="0" stop-color="#d8cfc6"/><stop offset="1" stop-color="#c4b9b2"/></linearGradient>',
        '<linearGradient id="flatshadow" x1="0" y1="0" x2="0" y2="1">'
        '<stop offset="0" stop-color="#231a2e" stop-opacity="0"/>'
        '<stop offset="1" stop-color="#231a2e" stop-opacity="0.35"/></linearGradient>',
        '<linearGradient id="lamplight" x1="0" y1="0" x2="0" y2="1">'
        '<stop offset="0" stop-color="#ffe9a8"/><stop offset="1" stop-color="#f2a94e"/></linearGradient>',
        '<filter id="flat" x="-0.05" y="-0.05" width="1.1" height="1.1">'
        '<feGaussianBlur in="SourceAlpha" stdDeviation="3"/><feOffset dx="2" dy="1" result="blur"/>'
        '<feColorMatrix in="blur" type="matrix" values="0 0 0 0 0.1  0 0 0 0 0.06  0 0 0 0 0.16  0 0 0 0.45 0" '
        'result="shadow"/><feMerge><feMergeNode in="shadow"/><feMergeNode in="SourceGraphic"/></feMerge></filter>',
        '<radialGradient id="bulbglow"><stop offset="0" stop-color="#ffe6a0" stop-opacity="0.6"/>'
        '<stop offset="1" stop-color="#ffe6a0" stop-opacity="0"/></radialGradient>',
        '<radialGradient id="lampglow"><stop offset="0" stop-color="#ffe8a6" stop-opacity="0.55"/>'
        '<stop offset="1" stop-color="#ffe8a6" stop-opacity="0"/></radialGradient>',
        '<radialGradient id="vignette" cx="0.55" cy="0.45" r="0.75">'
        '<stop offset="0.6" stop-color="#1c1426" stop-opacity="0"/>'
        '<stop offset="1" stop-color="#1c1426" stop-opacity="0.28"/></radialGradient>',
    ])


def main():
    sky()
    far_town()
    street_floor()
    add('<g filter="url(#flat)">')
    facade(K_LEFT_WALL, LEFT_HOUSES, 3, 0.08)
    add('</g><g filter="url(#flat)">')
    facade(K_RIGHT_WALL, RIGHT_HOUSES, 9, 0.28)
    add('</g>')
    planters()
    street_lamps()
    festoons()
    near_pavement()
    slit()
    page_edges()
    here = os.path.dirname(os.path.abspath(__file__))
    with open(os.path.join(here, "panel.svg"), "w") as f:
        f.write(svg(W, H, "\n".join(out), defs()))


if __name__ == "__main__":
    main()
