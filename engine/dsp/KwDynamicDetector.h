#pragma once

// Decides, sample by sample, whether the input is played as lead (treble band at least as strong as the bass
// band) or as rhythm, and averages that decision into a morph amount.
//   low / high band: x through a second-order cookbook low-pass / high-pass at fc = 700 - 200 * balance Hz, Q 0.707,
//                    applied twice (fourth-order crossover)
//   lowLevel  = 2 * sqrt (mean of low^2 over window1),  highLevel = (2 + 1.5 * balance) * sqrt (mean of high^2)
//   leadState = highLevel >= lowLevel, held while both levels are below 0.01 (a quiet input keeps the decision)
//   control   = sqrt (mean of leadState^2 over window2), 0..1
// window1 = (0.2 s + 0.35) seconds and window2 = (1.5 s + 0.3) seconds for the smoothing s in 0..1; the rings have
// fixed capacities (enough up to 192 kHz), so a change of smoothing never reallocates. A window that shrinks drops
// the entries beyond its end from ring and sum at the next block; a ring holds zeros beyond its window.
// The sums run in double precision and are taken afresh from the ring's own entries at every turn of the ring, so
// they never drift however long the input runs.
//
// Threads: process() and reset() run on the audio thread. The setters and requestReset() may run on any thread:
// they publish values only; the crossover is redesigned and a requested reset runs at the start of the next
// process(). armed, leadState and control are read by other threads without a lock.

#include "engine/dsp/KwRelaxed.h"

#include <atomic>
#include <vector>

class KwDynamicDetector
{
public:
    static constexpr int bandRingCapacity = 124800;
    static constexpr int leadRingCapacity = 364799;

    struct Coefficients
    {
        float inverseA0 = 1.0f, a1 = 0.0f, a2 = 0.0f, b0 = 1.0f, b1 = 0.0f, b2 = 0.0f; // a1, a2 hold -a/a0
    };
    struct Section
    {
        float x0 = 0.0f, x1 = 0.0f, x2 = 0.0f, y0 = 0.0f, y1 = 0.0f, y2 = 0.0f;
    };

    KwDynamicDetector();

    // Audio thread, outside process().
    void prepare (double newSampleRate);
    void setBalance (float balance);
    void setSmoothing (float smoothing);
    void requestReset() noexcept { resetRequested = true; }
    // Audio thread: clears filters, rings, sums, indices, the decision and control.
    void reset() noexcept;

    // Audio thread: x = (sum of the channels) * inputGain / numChannels, per sample.
    void process (const float* const* channels, int numChannels, int numSamples, float inputGain) noexcept;

    // Crossover frequency of a balance, in Hz.
    static float crossoverHz (float balance) noexcept { return 700.0f - 200.0f * balance; }

    KwRelaxed<bool> armed { false };
    KwRelaxed<float> sampleRate { 48000.0f };
    KwRelaxed<float> omega { 1.3089969e-4f };
    Coefficients lowPass, highPass; // audio thread
    Section low[2], high[2];
    std::vector<float> lowRing, highRing, leadRing;
    double lowSum = 0.0, highSum = 0.0, leadSum = 0.0;
    int ringIndex = 0;
    int leadIndex = 0;
    KwRelaxed<int> window1 { 21599 };
    KwRelaxed<int> window2 { 48000 };
    KwRelaxed<float> inverse1 { 1.0f / 21599.0f };
    KwRelaxed<float> inverse2 { 1.0f / 48000.0f };
    float lowWeight = 2.0f;
    KwRelaxed<float> highWeight { 3.0f };
    KwRelaxed<float> leadState { 0.0f };
    KwRelaxed<float> control { 0.0f };

private:
    void design (float balance) noexcept;
    // Brings the rings and sums to the current windows before a block runs.
    void fitWindows (int w1, int w2) noexcept;

    // Audio thread: the sums of the entries written since each ring last turned, and the windows the rings hold.
    double lowFresh = 0.0, highFresh = 0.0, leadFresh = 0.0;
    int heldWindow1 = 21599, heldWindow2 = 48000;

    KwRelaxed<float> balance { 0.5f };
    float designedBalance = -1.0f; // audio thread: the balance lowPass and highPass were designed for
    std::atomic<bool> resetRequested { false };
};
