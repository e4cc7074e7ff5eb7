#pragma once

// A single-precision filter record, designed either as a second-order section (the Audio EQ Cookbook formulas)
// or as a first-order section (bilinear transform without prewarping), and run in transposed direct form II:
//   y = b0 x + s1;  s1 = b1 x - a1 y + s2;  s2 = b2 x - a2 y
// After every block a state within +-1e-8 is set to 0, so decaying tails never reach the denormal range.
//
// Coefficients are published as one set: a design computes all five into a new set and stores it in one
// 64-bit-aligned copy-in that a concurrent process() reads whole (see CoefficientSet).

#include "engine/dsp/KwRelaxed.h"

#include <array>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdint>

enum FilterType : int
{
    highPass = 0,
    lowPass = 1,
    lowShelf = 2,
    highShelf = 3,
    peak = 4,
    bandPass = 5,
    notch = 6,
    allPass = 7
};

class KwBiquad
{
public:
    struct Coefficients
    {
        float a1 = 0.0f, a2 = 0.0f, b0 = 0.0f, b1 = 0.0f, b2 = 0.0f;
    };

    KwBiquad() = default;
    KwBiquad (const KwBiquad& other);
    KwBiquad& operator= (const KwBiquad& other);

    // Designs write the fields below (set by the owner first) into a new coefficient set.
    // A design from inputs that are not all finite keeps the coefficients of the last one.
    void design();
    void designFirstOrder();

    void process (float* samples, int count) noexcept;
    void processFirstOrder (float* samples, int count) noexcept;
    void processTwoChannels (float* first, float* second, int count) noexcept;
    // Two sections, each with its own design and state, over their own channels in one loop; each channel comes out
    // as the section's process (or processFirstOrder) alone gives it.
    static void processPair (KwBiquad& first, KwBiquad& second, float* a, float* b, int count) noexcept;
    static void processFirstOrderPair (KwBiquad& first, KwBiquad& second, float* a, float* b, int count) noexcept;

    // For owners that run a section one sample at a time inside a feedback loop: take the coefficient set once
    // per block, then run each sample with it (the state is flushed per sample, as a one-sample block would be).
    Coefficients blockCoefficients() noexcept { return forBlock(); }
    // Inline: a call per sample keeps the state in memory, in the middle of the owner's feedback loop.
    float processSample (float x, const Coefficients& k) noexcept
    {
        const float y = k.b0 * x + state[0];
        state[0] = snapToZero ((k.b1 * x + state[1]) - k.a1 * y);
        state[1] = snapToZero (k.b2 * x - k.a2 * y);
        return y;
    }
    static float snapToZero (float s) noexcept { return std::fabs (s) < 1.0e-8f ? 0.0f : s; }

    // Clears all eight state words.
    void reset() noexcept { state.fill (0.0f); }

    Coefficients coefficients() const noexcept;
    void setCoefficients (const Coefficients& c) noexcept;

    // Complex magnitude of the current second-order (or first-order, b2 = a2 = 0) response at a frequency in Hz.
    double magnitudeAt (double frequencyHz, double sampleRate) const noexcept;

    // Design inputs. The owner sets them, then calls design() or designFirstOrder().
    KwRelaxed<float> w { 1.3089969e-4f }; // 2 pi / sample rate
    KwRelaxed<float> norm { 0.0f };       // 1 / a0 of the last design
    KwRelaxed<float> frequency { 5.0f };  // Hz
    KwRelaxed<float> gainDb { 0.0f };
    KwRelaxed<float> q { 0.707f };
    KwRelaxed<int> type { highPass };

    // Running state: [0], [1] = s1, s2 of the first channel; [4], [5] of the second (two-channel pass).
    std::array<float, 8> state {};

private:
    bool hasFiniteInputs() const noexcept
    {
        return std::isfinite (frequency.load()) && std::isfinite (gainDb.load()) && std::isfinite (q.load())
               && std::isfinite (w.load());
    }
    // The five coefficients are published under a sequence count (a seqlock): a design bumps the count to odd,
    // stores the set, and bumps it to even. process() takes the set only when the count was even and unchanged
    // around its read; otherwise it keeps the set of its previous block, so it never waits and never runs a torn
    // mixture of two designs.
    std::array<std::atomic<float>, 5> published {};
    std::atomic<std::uint32_t> sequence { 0 };
    std::atomic_flag designing = ATOMIC_FLAG_INIT;
    Coefficients lastRead {}; // owned by the thread that runs process()

    void publish (const Coefficients& c) noexcept;
    bool tryRead (Coefficients& c) const noexcept;
    Coefficients forBlock() noexcept;
    template <size_t sections>
    static void runSecondOrder (const Coefficients (&k)[sections], float* const (&states)[sections],
                                float* const (&samples)[sections], int count) noexcept;
    template <size_t sections>
    static void runFirstOrder (const Coefficients (&k)[sections], float* const (&states)[sections],
                               float* const (&samples)[sections], int count) noexcept;
};
