#pragma once

// A resistor R into a pair of anti-parallel diodes (saturation current Is, ideality n per side, thermal voltage
// Vt), solved in closed form with the Wright omega function w (w + ln w = x):
//   x >= 0:  f(x) = x + R Is - n+ Vt w,  w = omega (x / (n+ Vt) + ln (R Is / (n+ Vt)) + R Is / (n+ Vt))
//   x <  0:  f(x) = x - R Is + n- Vt w,  w = omega (-x / (n- Vt) + ln (R Is / (n- Vt)) + R Is / (n- Vt))
// and anti-aliased with its first antiderivative F(x) = x^2 / 2 + R Is x - (n Vt)^2 (w^2 / 2 + w):
//   y[n] = (F (x[n]) - F (x[n-1])) / (x[n] - x[n-1]), or f of the midpoint when the step is below 1e-8.
// Around it sit three first-order sections (bilinear transform without prewarping): a pre-emphasis high-pass,
// a 20 Hz DC blocker and a post low-pass. Everything runs in double precision.

#include "engine/dsp/KwRelaxed.h"

#include <cstddef>

// The Wright omega function by a cubic (or asymptotic, x - ln x) start value and one Newton-like correction;
// exp (x) below -3.3414. The clipper's curve is defined by this approximation, not by an exact omega.
double wrightOmega (double x) noexcept;

class KwDiodeClipper
{
public:
    // y = b0 x + b1 x_prev + feedback y_prev
    struct Section
    {
        double b0 = 0.0, b1 = 0.0, feedback = 0.0;
        double previousInput = 0.0, previousOutput = 0.0;

        // omega = 2 pi f, K = 1 / (omega T + 2): high-pass b0 = 2K, b1 = -2K; low-pass b0 = b1 = omega T K;
        // feedback = (2 - omega T) K for both.
        void designHighPass (double frequency, double samplePeriod) noexcept;
        void designLowPass (double frequency, double samplePeriod) noexcept;
        double process (double x) noexcept
        {
            const double y = b0 * x + b1 * previousInput + feedback * previousOutput;
            previousInput = x;
            previousOutput = y;
            return y;
        }
        void clear() noexcept { previousInput = previousOutput = 0.0; }
    };

    KwDiodeClipper (double positiveIdeality = 1.44, double negativeIdeality = 1.44);

    // Recomputes the derived constants of both sides.
    void setIdealities (double positive, double negative) noexcept;

    // Sample period and the three sections' designs; not while a block runs.
    void setSampleRate (double sampleRate) noexcept;

    // Cutoffs may be set from any thread: the next pedal block redesigns the section that changed.
    void setPreHighPassCutoff (float hz) noexcept { preHighPassCutoff = hz; }
    void setPostLowPassCutoff (float hz) noexcept { postLowPassCutoff = hz; }
    float getPostLowPassCutoff() const noexcept { return postLowPassCutoff; }

    KwRelaxed<double> inputGain { 1.0 };
    double dryGain = 0.1;

    // Static curve f(x), no memory.
    double transfer (double x) const noexcept;

    // One anti-aliased clipper step (advances previousInput and the previous antiderivative).
    double clip (double g) noexcept;

    // The overdrive pedal path: gain, pre high-pass, clipper, clean blend, DC blocker, post low-pass.
    void processPedal (float* samples, int count) noexcept;
    // The same for two channels, each with its own clipper, in one pass (their recurrences overlap).
    static void processPedalPair (KwDiodeClipper& left, KwDiodeClipper& right, float* leftSamples,
                                  float* rightSamples, int count) noexcept;

    // The amplifier model's input stage: gain, clipper, 20 Hz output high-pass.
    double processShaper (double x) noexcept { return dcBlocker.process (clip (inputGain.load() * x)); }

    // Restarts the clipper's memory at x = 0 and clears the three sections.
    void reset() noexcept;

    Section preHighPass, postLowPass, dcBlocker;

private:
    struct Side
    {
        double ideality = 1.44, scale = 0.0, reciprocal = 0.0, area = 0.0, offset = 0.0;
        void derive (double n, double thermalVoltage, double currentResistance) noexcept;
    };

    double antiderivative (double x) noexcept;
    void redesignChangedSections() noexcept;
    template <size_t channels>
    static void runPedal (KwDiodeClipper* const (&clippers)[channels], float* const (&samples)[channels],
                          int count) noexcept;

    double samplePeriod = 1.0 / 48000.0;
    const double saturationCurrent = 1.0e-12;
    const double resistance = 1000.0;
    const double currentResistance = resistance * saturationCurrent;
    const double thermalVoltage = 0.026;
    Side positive, negative;

    KwRelaxed<float> preHighPassCutoff { 80.0f };
    KwRelaxed<float> postLowPassCutoff { 5000.0f };
    float designedPreHighPass = -1.0f, designedPostLowPass = -1.0f;

    double lastOmega = 0.0;
    double previousInput = 0.0;
    double previousAntiderivative = 0.0;
};
