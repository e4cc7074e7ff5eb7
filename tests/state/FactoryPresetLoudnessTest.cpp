#include "tools/presets/PresetLoudness.h"

#include <gtest/gtest.h>

namespace
{
// The committed guitar DI (normal playing: notes and chords, soft and hard) through every factory preset: each
// lands within 1.5 LU of -18 LUFS (a lead up to 2 LU above) with its true peak below -3 dBFS, so a change to a unit,
// a model or a preset cannot silently break the level match between presets.
TEST (FactoryPresetLoudness, EveryPresetIsLevelMatchedWithHeadroom)
{
    const auto di = presetloudness::readDi (juce::File (VESKA_SOURCE_DIR).getChildFile ("tools/presets/loudness_di.wav"));
    ASSERT_GT (di.size(), (size_t) (4 * presetloudness::sampleRate));
    for (const char* name : presetloudness::presetNames)
    {
        SCOPED_TRACE (name);
        const auto out = presetloudness::render (name, di);
        const double lufs = presetloudness::integratedLoudness (out);
        EXPECT_TRUE (presetloudness::inRange (name, lufs)) << lufs << " LUFS";
        EXPECT_LT (presetloudness::truePeakDb (out), presetloudness::peakCeilingDb);
    }
}

// The measure itself: a full-scale 997 Hz sine on one channel reads -3.01 LUFS (the standard's calibration), on both
// channels 3 dB more; a quiet pause is gated out rather than averaged in; an inter-sample peak is found.
TEST (FactoryPresetLoudness, MeasureFollowsTheStandard)
{
    const int n = 5 * (int) presetloudness::sampleRate;
    std::vector<float> sine ((size_t) n), silence ((size_t) n, 0.0f);
    for (int i = 0; i < n; ++i)
        sine[(size_t) i] = (float) std::sin (2.0 * 3.14159265358979323846 * 997.0 * i / presetloudness::sampleRate);
    EXPECT_NEAR (presetloudness::integratedLoudness ({ sine, silence }), -3.01, 0.05);
    EXPECT_NEAR (presetloudness::integratedLoudness ({ sine, sine }), 0.0, 0.05);

    auto withPause = sine;
    withPause.insert (withPause.end(), (size_t) n, 0.0f);
    EXPECT_NEAR (presetloudness::integratedLoudness ({ withPause }), -3.01, 0.2); // ungated: -6

    // A sine at a quarter of the rate sampled 45 degrees off its crests: samples reach 0.707, the wave 1.0.
    std::vector<float> quarter (4800);
    for (size_t i = 0; i < quarter.size(); ++i)
        quarter[i] = (float) std::sin (3.14159265358979323846 * (0.5 * (double) i + 0.25));
    EXPECT_NEAR (presetloudness::truePeakDb ({ quarter }), 0.0, 0.2);
}
} // namespace
