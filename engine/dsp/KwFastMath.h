#pragma once

// Inline elementary functions for per-sample loops, where a call into the C library costs more than the
// arithmetic and keeps the compiler from overlapping (or vectorising) neighbouring samples.

#include <bit>
#include <cstdint>

// e^x within one unit in the last place over the whole double range (arguments are clamped to [-708, 709], so the
// result neither overflows nor turns subnormal); a NaN stays NaN. Range reduction x = k ln 2 + r with |r| <= ln 2 / 2
// (ln 2 split in two so k ln 2 is exact), then the Taylor series of e^r to degree 13 and the scale 2^k.
inline double kwExp (double x) noexcept
{
    x = x < -708.0 ? -708.0 : (x > 709.0 ? 709.0 : x);
    constexpr double log2e = 1.4426950408889634074;
    // Adding 1.5 * 2^52 rounds to the nearest integer and leaves it in the low bits of the mantissa.
    constexpr double shifter = 6755399441055744.0;
    constexpr double ln2Hi = 6.93147180369123816490e-01;
    constexpr double ln2Lo = 1.90821492927058770002e-10;
    const double t = x * log2e + shifter;
    const double k = t - shifter;
    const auto exponent = (std::bit_cast<std::int64_t> (t) - std::bit_cast<std::int64_t> (shifter) + 1023) << 52;
    const double r = (x - k * ln2Hi) - k * ln2Lo;
    double p = 1.0 / 6227020800.0;
    p = p * r + 1.0 / 479001600.0;
    p = p * r + 1.0 / 39916800.0;
    p = p * r + 1.0 / 3628800.0;
    p = p * r + 1.0 / 362880.0;
    p = p * r + 1.0 / 40320.0;
    p = p * r + 1.0 / 5040.0;
    p = p * r + 1.0 / 720.0;
    p = p * r + 1.0 / 120.0;
    p = p * r + 1.0 / 24.0;
    p = p * r + 1.0 / 6.0;
    p = p * r + 0.5;
    p = p * r + 1.0;
    p = p * r + 1.0;
    return p * std::bit_cast<double> (exponent);
}
