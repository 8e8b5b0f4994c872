#!/usr/bin/env python3
"""Independent calculation of the noise tables, noise values, patterns and
perturbations, written from the formulas and independently of the C++ code.
Prints the values that the noise, colour pattern and normal perturbation tests pin."""
import math, struct

# CRC-16/ARC, bit by bit (no table), reflected polynomial 0xA001.
def crc16_bitwise(data):
    crc = 0
    for b in data:
        crc ^= b
        for _ in range(8):
            crc = (crc >> 1) ^ 0xA001 if crc & 1 else crc >> 1
    return crc

def crctab_entry(n):
    return crc16_bitwise(bytes([n])) if n else 0

state = 1
def srand(s):
    global state
    state = s & 0xFFFF
def rand():
    global state
    state = (state * 1103515245 + 12345) & 0xFFFFFFFF
    return (state >> 16) & 0x7FFF

srand(0)
hash_table = list(range(4096))
for i in range(4095, -1, -1):
    j = rand() % 4096
    hash_table[i], hash_table[j] = hash_table[j], hash_table[i]

def R(i):
    v = [float(i) * 0.12345 for _ in range(3)]
    return crc16_bitwise(struct.pack('<ddd', *v))

rtable = [R(i) * (2.0 / 65535.0) - 1.0 for i in range(267)]
sintab = [math.sin(i / 1000.0 * 6.28318530718) for i in range(1000)]

def trunc32(x):
    return int(x)  # the tests stay in range

def lattice(x):
    x = x + 10000.0
    i = trunc32(x)
    t = x - i
    s = t * t * (3.0 - 2.0 * t)
    return x, i, i + 1, s, 1.0 - s

def h(cx, cy, cz):
    a = hash_table[cx & 4095]
    a = hash_table[(a ^ (cy & 4095)) & 4095]
    a = hash_table[(a ^ (cz & 4095)) & 4095]
    return a & 255

def term(m, dx, dy, dz):
    return 0.5 * rtable[m] + rtable[m + 1] * dx + rtable[m + 2] * dy + rtable[m + 3] * dz

calls_noise = 0
def noise(x, y, z):
    x, ix, jx, sx, tx = lattice(x)
    y, iy, jy, sy, ty = lattice(y)
    z, iz, jz, sz, tz = lattice(z)
    corners = [(ix, iy, iz), (jx, iy, iz), (ix, jy, iz), (jx, jy, iz),
               (ix, iy, jz), (jx, iy, jz), (ix, jy, jz), (jx, jy, jz)]
    wx = {ix: tx, jx: sx}; wy = {iy: ty, jy: sy}; wz = {iz: tz, jz: sz}
    total = 0.0
    for cx, cy, cz in corners:
        w = wx[cx] * wy[cy] * wz[cz]
        total += w * term(h(cx, cy, cz), x - cx, y - cy, z - cz)
    total = total + 0.5
    return min(max(total, 0.0), 1.0)

def dnoise(x, y, z):
    x, ix, jx, sx, tx = lattice(x)
    y, iy, jy, sy, ty = lattice(y)
    z, iz, jz, sz, tz = lattice(z)
    corners = [(ix, iy, iz), (jx, iy, iz), (jx, jy, iz), (ix, jy, iz),
               (ix, jy, jz), (jx, jy, jz), (jx, iy, jz), (ix, iy, jz)]
    wx = {ix: tx, jx: sx}; wy = {iy: ty, jy: sy}; wz = {iz: tz, jz: sz}
    r = None
    for cx, cy, cz in corners:
        w = wx[cx] * wy[cy] * wz[cz]
        m = h(cx, cy, cz)
        v = [w * term(m + 4 * k, x - cx, y - cy, z - cz) for k in range(3)]
        r = v if r is None else [r[k] + v[k] for k in range(3)]
    return r

def turbulence(x, y, z):
    t = 0.0; scale = 1.0
    while scale > 0.1:
        t += abs(noise(x / scale, y / scale, z / scale)) * scale
        scale *= 0.5
    return t

def dturbulence(x, y, z):
    r = [0.0, 0.0, 0.0]; scale = 1.0
    while scale > 0.01:
        v = dnoise(x / scale, y / scale, z / scale)
        r = [r[k] + v[k] * scale for k in range(3)]
        scale *= 0.5
    return r

wave_sources = []; frequencies = []
for i in range(10):
    v = dnoise(float(i), 0.0, 0.0)
    l = math.sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2])
    wave_sources.append([c / l for c in v])
    frequencies.append((rand() & 0x7FFF) / 32767.0 + 0.01)

def cycloidal(v):
    if v >= 0:
        return sintab[int((v - math.floor(v)) * 1000)]
    f = (-v) - math.floor(-v)
    return -sintab[int(f * 1000)]

def triangle_wave(v):
    off = v - math.floor(v) if v >= 0 else v + 1.0 + math.floor(abs(v))
    return 2.0 * (1.0 - off) if off >= 0.5 else 2.0 * off


def agate(x, y, z):
    v = (cycloidal(1.3 * turbulence(x, y, z) + 1.1 * z) + 1.0) * 0.5
    return v ** 0.77

def granite(x, y, z):
    v = 0.0; f = 1.0
    for _ in range(6):
        v += abs(0.5 - noise(4 * x * f, 4 * y * f, 4 * z * f)) / f
        f *= 2.0
    return v

def normalise(n):
    l = math.sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2])
    return [n[0] / l, n[1] / l, n[2] / l]

def waves(p, n, amount, freq=1.0, phase=0.0):
    n = list(n)
    for i in range(10):
        d = [p[k] - wave_sources[i][k] for k in range(3)]
        l2 = d[0] * d[0] + d[1] * d[1] + d[2] * d[2]
        if l2 == 0: l2 = 1.0
        length = math.sqrt(l2)
        index = length * freq * frequencies[i] + phase
        s = amount * cycloidal(index) / frequencies[i]
        n = [n[k] + d[k] * (s / length / 10.0) for k in range(3)]
    return normalise(n)

def ripples(p, n, amount, freq=1.0, phase=0.0):
    n = list(n)
    for i in range(10):
        d = [p[k] - wave_sources[i][k] for k in range(3)]
        l2 = d[0] * d[0] + d[1] * d[1] + d[2] * d[2]
        if l2 == 0: l2 = 1.0
        length = math.sqrt(l2)
        index = length * freq + phase
        s = cycloidal(index) * amount
        n = [n[k] + d[k] * (s / length / 10.0) for k in range(3)]
    return normalise(n)

def bumps(p, n, amount):
    v = dnoise(*p)
    return normalise([n[k] + v[k] * amount for k in range(3)])

def dents(p, n, amount):
    s = noise(*p); s = amount * s * s * s
    v = dnoise(*p)
    return normalise([n[k] + v[k] * s for k in range(3)])

def wrinkles(p, n, amount):
    s = [0.0, 0.0, 0.0]; scale = 1.0
    for _ in range(10):
        v = dnoise(p[0] * scale, p[1] * scale, p[2] * scale)
        s = [s[k] + abs(v[k] / scale) for k in range(3)]
        scale *= 2.0
    return normalise([n[k] + s[k] * amount for k in range(3)])

def jitter(x, y):
    """The anti-aliasing jitter of pixel (x, y), the coordinates as 16-bit numbers."""
    x16 = (x + 32768) % 65536 - 32768
    y16 = (y + 32768) % 65536 - 32768
    a = hash_table[x16 & 4095]
    a = hash_table[(a ^ y16) & 4095]
    c = crctab_entry(a & 255) & 32767
    return c, c / 32768.0 * 0.33333333 - 0.16666666

if __name__ == '__main__':
    saved = state
    print('rand after init:', rand())
    state = saved
    srand(0); first = [rand() for _ in range(3)]
    print('rand after srand(0):', first)
    print('crctab 128, 0xA5:', hex(crctab_entry(128)), hex(crctab_entry(0xA5)))
    print('crc 123456789:', hex(crc16_bitwise(b'123456789')))
    print('R(1) checksum:', R(1))
    for i in (0, 1, 2, 266):
        print('RTable[%d] = %r' % (i, rtable[i]))
    print('hashTable[0..3], [4095]:', hash_table[:4], hash_table[4095])
    print('lattice hash (3,-2,7):', h(10003, 9998, 10007))
    for p in [(0.3, 0.7, 0.1), (-12.25, 3.5, 100.125), (1.5, 2.5, 3.5)]:
        print('Noise%r = %r' % (p, noise(*p)))
        print('DNoise%r = %r' % (p, dnoise(*p)))
        print('Turbulence%r = %r' % (p, turbulence(*p)))
        print('DTurbulence%r = %r' % (p, dturbulence(*p)))
    print('Wave_Sources[0] =', repr(wave_sources[0]))
    print('Wave_Sources[9] =', repr(wave_sources[9]))
    print('frequency[0], [9] =', repr(frequencies[0]), repr(frequencies[9]))

    p = (0.3, 0.7, 0.1)
    print('agate%r = %r' % (p, agate(*p)))
    print('granite%r = %r' % (p, granite(*p)))
    for i in range(0, 40):
        print('Noise(%d,0,0) = %r' % (i, noise(float(i), 0.0, 0.0)))
    p = (0.3, 0.7, 0.1); n = (0.0, 1.0, 0.0)
    print('waves', repr(waves(p, n, 0.5, 2.0, 0.25)))
    print('ripples', repr(ripples(p, n, 0.5, 2.0, 0.25)))
    print('ripples at source 0', repr(ripples(tuple(wave_sources[0]), n, 0.5)))
    print('bumps', repr(bumps(p, n, 0.8)))
    print('dents', repr(dents(p, n, 0.8)))
    print('wrinkles', repr(wrinkles(p, n, 0.8)))
    for x, y in [(3, 7), (0, 0), (19, -1), (4100, 2)]:
        c, j = jitter(x, y)
        print('jitter(%d, %d): c = %d, J = %r (%s)' % (x, y, c, j, j.hex()))
