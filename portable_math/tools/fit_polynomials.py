#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""Fits the polynomial coefficients of portable_math/sin_cos.h and portable_math/atan.cpp and compares them
with the sources.

  fit_polynomials.py            print the fitted coefficients (C++ hex floats) beside the sources' ones
  fit_polynomials.py --check    also exit 1 when a source's polynomial is not the fit (below)

Each polynomial is the minimax fit, by Remez's exchange algorithm in 40-digit arithmetic (mpmath), of its
error as it enters the result, in the variable s = r^2 (s = u^2 for the arctangent), each coefficient then
rounded to the nearest double:
  sin(r) = r + r^3 (S1 + S2 s + S3 s^2)    r^3 (the error of the bracket) / r,   0 <= r <= pi/128
  cos(r) = 1 + r^2 (C1 + C2 s + C3 s^2)    r^2 (the error of the bracket),       0 <= r <= pi/128
  atan(u) = u + u^3 (A1 + A2 s + A3 s^2)   u^3 (the error of the bracket) / u,   0 <= u <= 1/128
(the errors are odd or even in r and u, so the half interval is the whole fit). It prints the error that the
sources quote (relative for sin and atan, absolute for cos) of each rounded polynomial.

The fit reproduces S1, S2, C1, C2 and A1 bit for bit and A2 to one unit in the last place; the last
coefficients S3, C3 and A3 differ from the committed ones by 264, 296 and 12984 units in the last place. The
minimax criterion pins a last coefficient only loosely: one unit in its last place moves the polynomial by
less than 2^-17 of the error level, so a fit that stops at a slightly different reference, as the committed
one did, lands elsewhere in those bits. --check therefore requires of each committed polynomial that it differ
from the fit by less than 2^-12 of the fit's error level anywhere on the interval (they differ by 2^-19 to
2^-22); a change of S1, C1 or A1 by one unit in the last place already fails it.
"""
import re
import sys
from pathlib import Path

from mpmath import mp, mpf, pi, sin, cos, atan, sqrt, log, matrix, lu_solve

mp.dps = 40
ROOT = Path(__file__).resolve().parents[2]
DEGREE = 3          # coefficients per polynomial
GRID = 400          # points of the scan for the error's extrema
REFINE = 90         # golden-section steps per extremum


def series(s, term):
    """sum over k >= 1 of term(k) s^(k-1), to the working precision (s is small here)."""
    total, power, k = mpf(0), mpf(1), 1
    while True:
        t = term(k) * power
        total += t
        if abs(t) < mpf(10) ** (-mp.dps - 5) * max(abs(total), 1):
            return total
        power *= s
        k += 1


def factorial(n):
    out = mpf(1)
    for i in range(2, n + 1):
        out *= i
    return out


# Target f(s), the bracket's exact value; weight w(s) of the fit, so that the error as it enters the result is
# w(s) (f(s) - P(s)); and weight q(s) of the error that the source quotes.
FITS = [
    ('sin', 'portable_math/sin_cos.h', ['kS1', 'kS2', 'kS3'], (pi / 128) ** 2,
     lambda s: series(s, lambda k: (-1) ** k / factorial(2 * k + 1)),
     lambda s: s,
     lambda s: sqrt(s) ** 3 / sin(sqrt(s)) if s > 0 else mpf(0)),
    ('cos', 'portable_math/sin_cos.h', ['kC1', 'kC2', 'kC3'], (pi / 128) ** 2,
     lambda s: series(s, lambda k: (-1) ** k / factorial(2 * k)),
     lambda s: s,
     lambda s: s),
    ('atan', 'portable_math/atan.cpp', ['kA1', 'kA2', 'kA3'], (mpf(1) / 128) ** 2,
     lambda s: series(s, lambda k: mpf((-1) ** k) / (2 * k + 1)),
     lambda s: s,
     lambda s: sqrt(s) ** 3 / atan(sqrt(s)) if s > 0 else mpf(0)),
]


def evaluate(coefficients, s):
    out = mpf(0)
    for c in reversed(coefficients):
        out = out * s + c
    return out


def error(f, w, coefficients, s):
    return w(s) * (f(s) - evaluate(coefficients, s))


def extremum(g, a, b):
    """The point of [a, b] where |g| is largest, by golden section (g is unimodal in |g| there)."""
    ratio = (sqrt(5) - 1) / 2
    x1, x2 = b - ratio * (b - a), a + ratio * (b - a)
    g1, g2 = abs(g(x1)), abs(g(x2))
    for _ in range(REFINE):
        if g1 > g2:
            b, x2, g2 = x2, x1, g1
            x1 = b - ratio * (b - a)
            g1 = abs(g(x1))
        else:
            a, x1, g1 = x1, x2, g2
            x2 = a + ratio * (b - a)
            g2 = abs(g(x2))
    return (a + b) / 2


def remez(f, w, top, fixed):
    """The minimax coefficients after the fixed leading ones (fixed + fitted make DEGREE)."""
    k = len(fixed)
    n = DEGREE - k
    target = lambda s: f(s) - evaluate(fixed, s)
    # The weight vanishes at 0, so the reference starts inside the interval: Chebyshev-like points.
    reference = [top * (1 - cos(pi * (i + 1) / (n + 1))) / 2 for i in range(n + 1)]
    coefficients = [mpf(0)] * n
    for _ in range(40):
        # w(x_i) (f(x_i) - P(x_i)) = (-1)^i E at the n + 1 reference points: n coefficients and E.
        a = matrix(n + 1, n + 1)
        rhs = matrix(n + 1, 1)
        for i, x in enumerate(reference):
            for j in range(n):
                a[i, j] = w(x) * x ** (k + j)
            a[i, n] = (-1) ** i
            rhs[i] = w(x) * target(x)
        solution = lu_solve(a, rhs)
        new = [solution[j] for j in range(n)]
        level = abs(solution[n])
        # The error's extrema: the largest |error| between sign changes of the scan, then refined.
        g = lambda s: error(f, w, fixed + new, s)
        points = [top * i / GRID for i in range(GRID + 1)]
        values = [g(s) for s in points]
        extrema = []
        i = 1  # the weight makes the error 0 at s = 0
        while i <= GRID:
            j = i
            while j < GRID and (values[j + 1] > 0) == (values[i] > 0):
                j += 1
            best = max(range(i, j + 1), key=lambda m: abs(values[m]))
            lo = points[max(best - 1, 1)]
            hi = points[min(best + 1, GRID)]
            extrema.append(top if best == GRID else extremum(g, lo, hi))
            i = j + 1
        # More alternations than the reference needs: drop the smaller end, which keeps the alternation.
        while len(extrema) > n + 1:
            extrema.pop(0 if abs(g(extrema[0])) < abs(g(extrema[-1])) else -1)
        if len(extrema) != n + 1:
            raise SystemExit(f'fit_polynomials: {len(extrema)} extrema, expected {n + 1}')
        peak = max(abs(g(x)) for x in extrema)
        converged = max(abs(c - o) for c, o in zip(new, coefficients)) < mpf(10) ** -30 * abs(new[0])
        coefficients, reference = new, extrema
        if converged and peak - level < mpf(10) ** -15 * level:
            return coefficients
    raise SystemExit('fit_polynomials: Remez did not converge')


def cpp_hex(value):
    """A double as the sources write it: C's %a without trailing zeros, e.g. -0x1.a0184b606806p-13."""
    text = float(value).hex()
    sign = '-' if text.startswith('-') else ''
    mantissa, exponent = text.lstrip('-').split('p')
    mantissa = mantissa.rstrip('0').rstrip('.')
    return f'{sign}{mantissa}p{int(exponent)}'


def ulps_apart(a, b):
    """Units in the last place between two doubles of one sign."""
    import struct
    bits = lambda x: struct.unpack('<q', struct.pack('<d', x))[0]
    return abs(bits(a) - bits(b))


def main(argv):
    check = argv[1:] == ['--check']
    if argv[1:] and not check:
        print(__doc__, file=sys.stderr)
        return 2
    failures = 0
    for name, source, names, top, f, w, quoted in FITS:
        fitted = [mpf(float(c)) for c in remez(f, w, top, [])]
        text = (ROOT / source).read_text()
        committed = []
        for constant in names:
            found = re.search(rf'constexpr double {constant} = ([-+0-9a-fA-Fxp.]+);', text)
            if found is None:
                raise SystemExit(f'fit_polynomials: {constant} not found in {source}')
            committed.append(mpf(float.fromhex(found.group(1))))
        samples = [top * i / GRID for i in range(1, GRID + 1)]
        level = max(abs(error(f, w, fitted, s)) for s in samples)
        quoted_error = max(abs(error(f, quoted, committed, s)) for s in samples)
        apart = max(abs(w(s) * (evaluate(fitted, s) - evaluate(committed, s))) for s in samples)
        print(f'{name} ({source}): error of the committed polynomial 2^{float(log(quoted_error, 2)):.2f}; '
              f'it differs from the fit by 2^{float(log(apart, 2)) if apart else float("-inf"):.1f}, '
              f'2^{float(log(apart / level, 2)) if apart else float("-inf"):.1f} of the error level')
        for constant, value, source_value in zip(names, fitted, committed):
            ulps = ulps_apart(float(value), float(source_value))
            note = 'the same' if ulps == 0 else f'the source has {cpp_hex(source_value)}, {ulps} ulp apart'
            print(f'  {constant} = {cpp_hex(value)}   ({note})')
        if apart >= level * mpf(2) ** -12:
            failures += 1
    if check and failures:
        print(f'fit_polynomials: {failures} polynomial(s) of the sources are not the fit')
        return 1
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
