#pragma once

// Tempo-synchronised echo with two fractional delay lines. The delay time is sampleRate * 60 / bpm * factor
// samples, factor being one of 15 note lengths in quarter notes; a change of time glides linearly over 50 ms.
// The echo level c = (16^v - 1) / 15 scales the input into the lines and the feedback 0.7 * v scales the echoes
// fed back; the dry signal passes unchanged (out = x + y).
// Digital voicing: one clean tap per line. Analog voicing: y = plain tap + 0.2 * a tap modulated by a 0.5 Hz,
// 1.5 ms-deep oscillator, and every line input runs through a high-pass at 80 Hz and a low-pass at 3000 Hz
// (Q 0.707 each). Ping-pong sends the left echo into the right line, so a left impulse returns left after one
// delay time and right after two.
//
// Threads: the setters (any thread) only publish targets, gains and modes; process() owns the glide, the lines,
// the filters and the oscillator phase.

#include "engine/dsp/KwBiquad.h"
#include "engine/dsp/KwDelayLine.h"
#include "engine/dsp/KwLfo.h"
#include "engine/dsp/KwRelaxed.h"

#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>

class KwDelay
{
public:
    static constexpr int divisionCount = 15;
    // The longest line in seconds: a whole note at 40 BPM is 6 s; the 48/7 s line leaves room for the modulation.
    static constexpr double maxDelaySeconds = 6.857142857142857;
    static constexpr float glideMs = 50.0f;

    KwDelay();

    // Audio thread, outside process(): sizes the lines for the rate and redesigns the filters. Settings follow.
    void prepare (double newSampleRate);

    // Setters, from any thread; each logs the value it receives.
    void setLevel (float value);        // "delayLevel", 0..1
    void setFeedback (float value);     // "delayFeedback", 0..1
    void setDivisionIndex (int index);  // "delayTimeDivision", 0..14
    void setBpm (float value);          // "delayBpm"
    void setStereoMode (int mode);      // 0 dual mono, 1 ping-pong
    void setAnalogMode (int mode);      // 1 analog, anything else digital

    // Audio thread: clears filters, lines and oscillator phase; the delay jumps to its target without a glide.
    void reset() noexcept;

    // Audio thread. channels[k] for k < numChannels (1 or 2) are processed in place. tailOnly keeps new input out
    // of the lines; stereoInput lets an analog ping-pong feed the right input into the right line.
    void process (float* const* channels, int numSamples, int numChannels, bool tailOnly, bool stereoInput) noexcept;

    // Echo level of a "delayLevel" value v: (16^v - 1) / 15; exactly 0 at 0 (no new echoes), 1 at 1.
    static float levelFor (float v) noexcept { return std::pow (16.0f, v) * (1.0f / 15.0f) - 1.0f / 15.0f; }

    // Note lengths in quarter notes, by "delayTimeDivision" index: 1/16 T up to 1/1.
    static constexpr std::array<float, divisionCount> divisions { 1.0f / 6.0f, 3.0f / 16.0f, 0.25f, 1.0f / 3.0f,
                                                                  0.375f,      0.5f,         2.0f / 3.0f, 0.75f,
                                                                  1.0f,        4.0f / 3.0f,  1.5f,  2.0f,
                                                                  8.0f / 3.0f, 3.0f,         4.0f };

    KwRelaxed<float> sampleRate { 48000.0f };
    KwRelaxed<float> level { levelFor (0.2f) };
    KwRelaxed<float> feedback { 0.175f };
    KwRelaxed<float> bpm { 80.0f };
    KwRelaxed<float> division { 1.0f };
    KwRelaxed<int32_t> stereoMode { 0 };
    KwRelaxed<int32_t> analogMode { 0 };
    std::array<KwDelayLine, 2> lines;
    KwRelaxed<float> samplesPerMs { 48.0f };
    int32_t glideSteps = 2400;            // samples of glide left (audio thread)
    KwRelaxed<float> targetDelay { 36000.0f }; // published by the setters
    float currentDelay = 0.0f;            // audio thread
    KwLfo lfo;
    std::array<KwBiquad, 2> lowPass;
    std::array<KwBiquad, 2> highPass;

private:
    void publishTarget() noexcept;
    void designFilters();

    // A setter that changes the time counts a request; the audio thread starts a glide for each new count.
    std::atomic<uint32_t> glideRequests { 0 };
    uint32_t glideRequestsSeen = 0;
    float glideTarget = 36000.0f; // the target the running glide moves to (audio thread)
};
