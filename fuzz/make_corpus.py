#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""Writes the seed corpora of the estimation and geodesy fuzz targets into fuzz/corpus/<target>/.

Each seed is a small hand-chosen case in the byte format the target reads (see fuzz/fuzz_values.h): a
documented example, a singular or refused problem, or a hostile value. Run from anywhere; it overwrites
the files it names and leaves others alone.
"""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))

# Indices into kSpecials in fuzz/fuzz_values.h.
NAN, INF, NEG_ZERO, MAX, DENORM, TINY_THRESHOLD = 4, 6, 1, 8, 11, 12


def small(value):
    """A multiple of 1/8 in [-16, 15.875]: tag 2, then the value times 8 as a signed byte."""
    return bytes([2]) + struct.pack('<b', int(round(value * 8)))


def special(index):
    return bytes([1, index])


def raw(value):
    return bytes([0]) + struct.pack('<d', value)


def dims(family, n, m):
    """Family byte (even: least squares and DOP, odd: Kalman) and two small dimensions (1 + byte % limit)."""
    return bytes([family, n - 1, m - 1])


def smalls(values):
    return b''.join(small(v) for v in values)


def estimation():
    lsq_head = bytes([0, 0, 1])  # stride paddings 0 and 0, weight form 1, q given
    ident4 = [1.0 if i == j else 0.0 for j in range(4) for i in range(4)]
    return {
        # Lsq n = m = 1, A = [2], y = [4]: x = [2], q = [0.25].
        'lsq_scalar': dims(0, 1, 1) + lsq_head + smalls([2.0, 4.0, 1.0, 0.0]),
        # Four measurements of one parameter, every derivative 1: DOP 0.25.
        'dop_four_ones': dims(0, 1, 4) + bytes([1, 2, 1]) + smalls([1.0] * 4 + [1.0, 2.0, 3.0, 4.0] + [1.0] * 4),
        # The 4 x 4 identity with strided rows and square-root weights 2.
        'lsq_identity_strided': dims(0, 4, 4) + bytes([2, 1, 0]) + smalls(ident4 + [1.0] * 4 + [2.0] * 4),
        # Three rows of four columns: fewer measurements than parameters.
        'lsq_too_few': dims(0, 4, 3) + lsq_head + smalls([1.0] * 12),
        # A zero row of A: a singular normal matrix, q holds it uninverted.
        'lsq_singular': dims(0, 2, 3) + lsq_head + smalls([1.0, 0.0, 1.0, 0.0, 1.0, 0.0] + [1.0] * 6),
        # NaN and infinity in the design.
        'lsq_nonfinite': dims(0, 2, 2) + lsq_head + special(NAN) + small(1.0) + special(INF) + smalls([1.0] * 5),
        # The scalar Kalman update x = [1], P = [1], H = [1], v = [2], R = [1]: x = [2], P = [0.5].
        'kalman_scalar': dims(1, 1, 1) + smalls([1.0, 1.0, 1.0, 2.0, 1.0]) + bytes([1]),
        # Three states, the middle one switched off, two measurements.
        'kalman_one_inactive': dims(1, 3, 2) + smalls([1.0, 0.0, -2.0] + [1.0, 0.5, 0.0, 0.5, 2.0, 0.25, 0.0, 0.25, 3.0]
                                                      + [1.0, 1.0, 0.0, 0.0, 1.0, 1.0] + [0.5, -0.5]
                                                      + [1.0, 0.0, 0.0, 1.0]) + bytes([0]),
        # P = 0 and R = 0: a singular innovation covariance, and no active state.
        'kalman_singular': dims(1, 2, 1) + smalls([1.0, 1.0, 0.0, 0.0, 0.0, 0.0, 1.0, 1.0, 1.0, 0.0]) + bytes([0]),
        # Hostile dimensions: n = INT32_MAX with m = 65536, and both negative (-1, -3).
        'hostile_large': bytes([0, 224 + 4, 224 + 6]),
        'hostile_negative': bytes([0, 224 + 1, 224 + 2]),
    }


def geodesy():
    def fraction(value):
        return struct.pack('<I', int(round(value * 4294967295)))

    def point(values, valid_a=1, valid_b=1):
        return bytes([1]) + b''.join(values) + struct.pack('<ii', valid_a, valid_b)

    a = 6378137.0
    return {
        # Round trips: the equator at the prime meridian on the surface, and 89.99 deg south at 100 km.
        'round_trip_equator': bytes([0]) + fraction(0.5) + fraction(0.5) + fraction(1000.0 / 101000.0),
        'round_trip_polar_high': bytes([0]) + fraction(0.0) + fraction(1.0) + fraction(1.0),
        # A surface point with a velocity.
        'surface_point': point([raw(a), raw(1000.0), raw(2000.0), small(3.0), small(-4.0), small(12.0)]),
        # On the polar axis, and 5 um from it: the two refusals.
        'polar_axis': point([small(0.0), small(0.0), raw(6356752.3142), small(0.5), small(0.5), small(1.0)]),
        'near_axis': point([raw(5e-6), small(0.0), raw(6356752.3142), small(0.5), small(0.5), small(1.0)], 0, 5),
        # NaN, infinities, signed zeros and extremes.
        'nan_inf': point([special(NAN), special(INF), special(NEG_ZERO), special(MAX), special(DENORM),
                          special(TINY_THRESHOLD)]),
        # A component with the bits of the target's output sentinel, passed through as a longitude.
        'sentinel_valued_input': point([small(1.0), bytes([0]) + bytes([0xA5] * 8), small(0.0),
                                        small(1.0), small(0.0), small(0.0)]),
        'west_negative_zero': point([raw(-a), special(NEG_ZERO), special(NEG_ZERO), small(1.0), small(1.0), small(1.0)]),
    }


def write(target, seeds):
    folder = os.path.join(HERE, 'corpus', target)
    os.makedirs(folder, exist_ok=True)
    for name, data in sorted(seeds.items()):
        with open(os.path.join(folder, name), 'wb') as f:
            f.write(data)


if __name__ == '__main__':
    write('fuzz_estimation', estimation())
    write('fuzz_geodesy', geodesy())
