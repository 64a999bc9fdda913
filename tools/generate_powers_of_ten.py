#!/usr/bin/env python3
"""Prints the two tables of powers of ten used to scale numbers by a power
of ten, as C++ initialisers for src/runtime/PowersOfTen.cpp.

Each entry is 10^p or 10^-p rounded to nearest (ties to even) at 64
significand bits, written as the significand (leading bit explicit) and the
exponent biased by 16383. The powers are those of one octal digit d of the
scale in group g: p = d x 8^g, for d = 1..7 in groups 0 and 1 and d = 1..5
in group 2. Python integers and fractions are exact, so nothing here is
rounded except the one rounding that defines each entry.
"""

from fractions import Fraction

EXPONENT_BIAS = 16383
SIGNIFICAND_BITS = 64

GROUP_DIGITS = [(0, range(1, 8)), (1, range(1, 8)), (2, range(1, 6))]


def powers():
    return [d * 8**g for g, digits in GROUP_DIGITS for d in digits]


def round_to_extended(value):
    """(significand, biased exponent) of a positive Fraction, rounded to
    nearest with ties to even."""
    exponent = value.numerator.bit_length() - value.denominator.bit_length()
    # Make 2^exponent <= value < 2^(exponent + 1).
    if value < Fraction(2) ** exponent:
        exponent -= 1
    scaled = value / Fraction(2) ** (exponent - (SIGNIFICAND_BITS - 1))
    significand, remainder = divmod(scaled.numerator, scaled.denominator)
    twice = 2 * remainder
    if twice > scaled.denominator or (twice == scaled.denominator and significand % 2 == 1):
        significand += 1
    if significand == 2**SIGNIFICAND_BITS:
        significand //= 2
        exponent += 1
    return significand, exponent + EXPONENT_BIAS


def table(name, sign):
    lines = [f"const std::array<ExtendedReal, POWER_TABLE_SIZE> {name} = {{{{"]
    for p in powers():
        significand, biased = round_to_extended(Fraction(10) ** (sign * p))
        lines.append(f"    ExtendedReal{{0x{significand:016X}, 0x{biased:04X}}},  // 10^{sign * p}")
    lines.append("}};")
    return "\n".join(lines)


if __name__ == "__main__":
    print(table("POWERS_OF_TEN_UP", 1))
    print()
    print(table("POWERS_OF_TEN_DOWN", -1))
