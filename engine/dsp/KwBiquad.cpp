#include "engine/dsp/KwBiquad.h"

#include <cmath>
#include <complex>

namespace
{
constexpr float pi = 3.14159265358979f;

// Cookbook designs put the poles outside the unit circle once omega reaches pi; keep every design just below
// Nyquist so that no parameter at any sample rate makes a section unstable.
constexpr float maxOmega = pi * 0.998f;

} // namespace

KwBiquad::KwBiquad (const KwBiquad& other)
{
    *this = other;
}

// Atomics cannot be copied, so the coefficients are read as one set and published again here. The
// other fields, delay state included, are copied plainly, so neither section may be processing or
// having its settings changed meanwhile.
KwBiquad& KwBiquad::operator= (const KwBiquad& other)
{
    if (this == &other)
        return *this;
    w = other.w;
    norm = other.norm;
    frequency = other.frequency;
    gainDb = other.gainDb;
    q = other.q;
    type = other.type;
    state = other.state;
    publish (other.coefficients());
    lastRead = other.lastRead;
    return *this;
}

// Writers take turns on the `designing` flag. The counter is odd while values change and even once
// they are complete, for example 6, 7, 8, which is how readers notice an overlap.
void KwBiquad::publish (const Coefficients& c) noexcept
{
    while (designing.test_and_set (std::memory_order_acquire))
    {
    }
    const auto start = sequence.load (std::memory_order_relaxed);
    sequence.store (start + 1, std::memory_order_relaxed);
    // Keeps the value stores from becoming visible ahead of the odd count; without it a reader
    // could mix old and new values and still see an unchanged counter.
    std::atomic_thread_fence (std::memory_order_release);
    published[0].store (c.a1, std::memory_order_relaxed);
    published[1].store (c.a2, std::memory_order_relaxed);
    published[2].store (c.b0, std::memory_order_relaxed);
    published[3].store (c.b1, std::memory_order_relaxed);
    published[4].store (c.b2, std::memory_order_relaxed);
    sequence.store (start + 2, std::memory_order_release);
    designing.clear (std::memory_order_release);
}

// Makes one attempt without waiting. On false, `c` may hold a mixture of two sets and must be
// discarded.
bool KwBiquad::tryRead (Coefficients& c) const noexcept
{
    const auto before = sequence.load (std::memory_order_acquire);
    if ((before & 1u) != 0)
        return false;
    c.a1 = published[0].load (std::memory_order_relaxed);
    c.a2 = published[1].load (std::memory_order_relaxed);
    c.b0 = published[2].load (std::memory_order_relaxed);
    c.b1 = published[3].load (std::memory_order_relaxed);
    c.b2 = published[4].load (std::memory_order_relaxed);
    // Keeps the second counter load after the value loads, so an equal count proves that no write
    // came in between.
    std::atomic_thread_fence (std::memory_order_acquire);
    return sequence.load (std::memory_order_relaxed) == before;
}

// Used by the block methods because it cannot stall: if a write is under way, this block runs on
// the previous set and a later one picks up the new. `lastRead` is unguarded, so call it only from
// the processing thread.
KwBiquad::Coefficients KwBiquad::forBlock() noexcept
{
    Coefficients c;
    if (tryRead (c))
        lastRead = c;
    return lastRead;
}

// Repeats until a read succeeds, so it can spin while another thread publishes.
KwBiquad::Coefficients KwBiquad::coefficients() const noexcept
{
    Coefficients c;
    while (! tryRead (c))
    {
    }
    return c;
}

void KwBiquad::setCoefficients (const Coefficients& c) noexcept
{
    publish (c);
}

void KwBiquad::design()
{
    // Read once, so the value that passed the range check is also the one the switch uses. A
    // refused design leaves the published coefficients as they are.
    const int t = type;
    if (t < 0 || t > allPass || ! hasFiniteInputs())
        return;

    // w is radians per sample for one hertz. At 44.1 kHz, 24000 Hz would give 3.419, past pi, and
    // is held at about 3.135.
    const float omega = std::fmin (frequency * w, maxOmega);
    const float s = std::sin (omega);
    const float c = std::cos (omega);
    const float alpha = s / (2.0f * q);

    float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a0 = 1.0f, a1 = 0.0f, a2 = 0.0f;
    switch (t)
    {
        // The b terms sum to 0, so a constant input is removed completely, while the gain at
        // Nyquist is 1.
        case highPass:
            b0 = (1.0f + c) / 2.0f;
            b1 = -(1.0f + c);
            b2 = (1.0f + c) / 2.0f;
            a0 = 1.0f + alpha;
            a1 = -2.0f * c;
            a2 = 1.0f - alpha;
            break;
        // Here the b terms and the a terms have the same sum, 2 - 2c, so a constant input passes
        // at gain 1.
        case lowPass:
            b0 = (1.0f - c) / 2.0f;
            b1 = 1.0f - c;
            b2 = (1.0f - c) / 2.0f;
            a0 = 1.0f + alpha;
            a1 = -2.0f * c;
            a2 = 1.0f - alpha;
            break;
        case lowShelf:
        case highShelf:
        {
            // u is the square root of A, which saves a separate root in beta. For 20 dB, u is
            // 1.778 and A is 3.162; the shelf's full gain is A squared, which is 10.
            const float u = std::pow (10.0f, gainDb * 0.0125f);
            const float A = u * u;
            const float beta = 2.0f * u * alpha;
            if (t == lowShelf)
            {
                b0 = A * ((A + 1.0f) - (A - 1.0f) * c + beta);
                b1 = 2.0f * A * ((A - 1.0f) - (A + 1.0f) * c);
                b2 = A * ((A + 1.0f) - (A - 1.0f) * c - beta);
                a0 = (A + 1.0f) + (A - 1.0f) * c + beta;
                a1 = -2.0f * ((A - 1.0f) + (A + 1.0f) * c);
                a2 = (A + 1.0f) + (A - 1.0f) * c - beta;
            }
            else
            {
                b0 = A * ((A + 1.0f) + (A - 1.0f) * c + beta);
                b1 = -2.0f * A * ((A - 1.0f) + (A + 1.0f) * c);
                b2 = A * ((A + 1.0f) + (A - 1.0f) * c - beta);
                a0 = (A + 1.0f) - (A - 1.0f) * c + beta;
                a1 = 2.0f * ((A - 1.0f) - (A + 1.0f) * c);
                a2 = (A + 1.0f) - (A - 1.0f) * c - beta;
            }
            break;
        }
        case peak:
        {
            // The gain at the centre is A squared: 6 dB gives A = 1.413 and a gain of about 2. At
            // 0 dB the numerator equals the denominator and the signal passes unchanged.
            const float A = std::pow (10.0f, gainDb / 40.0f);
            b0 = 1.0f + alpha * A;
            b1 = -2.0f * c;
            b2 = 1.0f - alpha * A;
            a0 = 1.0f + alpha / A;
            a1 = -2.0f * c;
            a2 = 1.0f - alpha / A;
            break;
        }
        // This form has gain 1 at the centre whatever q is; q changes only the width.
        case bandPass:
            b0 = alpha;
            b1 = 0.0f;
            b2 = -alpha;
            a0 = 1.0f + alpha;
            a1 = -2.0f * c;
            a2 = 1.0f - alpha;
            break;
        case notch:
            b0 = 1.0f;
            b1 = -2.0f * c;
            b2 = 1.0f;
            a0 = 1.0f + alpha;
            a1 = -2.0f * c;
            a2 = 1.0f - alpha;
            break;
        case allPass: // the standard second-order all-pass at `frequency`
            b0 = 1.0f - alpha;
            b1 = -2.0f * c;
            b2 = 1.0f + alpha;
            a0 = 1.0f + alpha;
            a1 = -2.0f * c;
            a2 = 1.0f - alpha;
            break;
        default: break;
    }

    // The processing loops have no a0 term, so every coefficient is divided by it here.
    const float n = 1.0f / a0;
    norm = n;
    publish ({ a1 * n, a2 * n, b0 * n, b1 * n, b2 * n });
}

// Bilinear designs without frequency prewarping, meant for processFirstOrder. No limit on `a` is
// needed: for any positive value a1 stays between -1 and 1, so the pole remains inside the unit
// circle. With a = 0.5, K is 0.4, a1 is -0.6 and the low-pass gets b0 = b1 = 0.2, which is gain 1
// for a constant input.
void KwBiquad::designFirstOrder()
{
    const int t = type;
    if (t < 0 || t > allPass || ! hasFiniteInputs())
        return;

    const float a = frequency * w;
    const float K = 1.0f / (a + 2.0f);
    // The whole gain, unlike A in design(), because each first-order shelf reaches G directly at
    // its far end.
    const float G = std::pow (10.0f, gainDb / 20.0f);
    Coefficients c = coefficients(); // b2 and a2 stay as they were
    c.a1 = (a - 2.0f) * K;
    switch (t)
    {
        case highPass:
            c.b0 = 2.0f * K;
            c.b1 = -2.0f * K;
            break;
        case lowPass:
            c.b0 = a * K;
            c.b1 = a * K;
            break;
        case lowShelf:
            c.b0 = (G * a + 2.0f) * K;
            c.b1 = (G * a - 2.0f) * K;
            break;
        case highShelf:
            c.b0 = (2.0f * G + a) * K;
            c.b1 = (a - 2.0f * G) * K;
            break;
        // These shapes need a second-order section, so the first-order one becomes a plain
        // pass-through, y = x.
        case peak:
        case bandPass:
        case notch:
            c.b0 = 1.0f;
            c.b1 = 0.0f;
            c.a1 = 0.0f;
            break;
        // The numerator is the denominator with its terms swapped, so only the phase changes.
        case allPass:
            c.b0 = (a - 2.0f) * K;
            c.b1 = 1.0f;
            break;
        default: break;
    }
    norm = K;
    publish (c);
}

// Each section runs the same steps as alone, on its coefficient set and its two state words; sections of one call
// share a loop, so their recurrences (each sample waits on the last one's feedback) overlap instead of following
// each other.
template <size_t sections>
void KwBiquad::runSecondOrder (const Coefficients (&k)[sections], float* const (&states)[sections],
                               float* const (&samples)[sections], int count) noexcept
{
    float s1[sections], s2[sections];
    for (size_t f = 0; f < sections; ++f)
    {
        s1[f] = states[f][0];
        s2[f] = states[f][1];
    }
    for (int i = 0; i < count; ++i)
        for (size_t f = 0; f < sections; ++f)
        {
            const float x = samples[f][i];
            const float y = k[f].b0 * x + s1[f];
            s1[f] = (k[f].b1 * x + s2[f]) - k[f].a1 * y; // the feedback product last: the recurrence waits on it alone
            s2[f] = k[f].b2 * x - k[f].a2 * y;
            samples[f][i] = y;
        }
    for (size_t f = 0; f < sections; ++f)
    {
        states[f][0] = snapToZero (s1[f]);
        states[f][1] = snapToZero (s2[f]);
    }
}

template <size_t sections>
void KwBiquad::runFirstOrder (const Coefficients (&k)[sections], float* const (&states)[sections],
                              float* const (&samples)[sections], int count) noexcept
{
    float s1[sections];
    for (size_t f = 0; f < sections; ++f)
        s1[f] = states[f][0];
    for (int i = 0; i < count; ++i)
        for (size_t f = 0; f < sections; ++f)
        {
            const float x = samples[f][i];
            const float y = k[f].b0 * x + s1[f];
            s1[f] = k[f].b1 * x - k[f].a1 * y;
            samples[f][i] = y;
        }
    for (size_t f = 0; f < sections; ++f)
        states[f][0] = snapToZero (s1[f]);
}

void KwBiquad::process (float* samples, int count) noexcept
{
    runSecondOrder<1> ({ forBlock() }, { state.data() }, { samples }, count);
}

void KwBiquad::processFirstOrder (float* samples, int count) noexcept
{
    runFirstOrder<1> ({ forBlock() }, { state.data() }, { samples }, count);
}

void KwBiquad::processPair (KwBiquad& first, KwBiquad& second, float* a, float* b, int count) noexcept
{
    runSecondOrder<2> ({ first.forBlock(), second.forBlock() }, { first.state.data(), second.state.data() }, { a, b },
                       count);
}

void KwBiquad::processFirstOrderPair (KwBiquad& first, KwBiquad& second, float* a, float* b, int count) noexcept
{
    runFirstOrder<2> ({ first.forBlock(), second.forBlock() }, { first.state.data(), second.state.data() }, { a, b },
                      count);
}

void KwBiquad::processTwoChannels (float* first, float* second, int count) noexcept
{
    const auto k = forBlock();
    runSecondOrder<2> ({ k, k }, { state.data(), state.data() + 4 }, { first, second }, count);
}

// Evaluates the transfer function on the unit circle and returns a linear gain, not decibels. It
// uses the published coefficients, b2 and a2 included, so after designFirstOrder any second-order
// values still held there count as well.
double KwBiquad::magnitudeAt (double frequencyHz, double sampleRate) const noexcept
{
    const auto k = coefficients();
    // At a quarter of the sample rate, such as 12000 Hz at 48 kHz, omega is pi / 2, making z1
    // equal to -i and z2 equal to -1.
    const double omega = 2.0 * 3.14159265358979323846 * frequencyHz / sampleRate;
    const std::complex<double> z1 = std::polar (1.0, -omega);
    const std::complex<double> z2 = z1 * z1;
    const auto num = (double) k.b0 + (double) k.b1 * z1 + (double) k.b2 * z2;
    const auto den = 1.0 + (double) k.a1 * z1 + (double) k.a2 * z2;
    return std::abs (num / den);
}
