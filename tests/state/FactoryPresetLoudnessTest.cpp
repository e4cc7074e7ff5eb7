#include "tools/presets/PresetLoudness.h"

#include <gtest/gtest.h>

namespace
{
// Guitar DI the levels were not matched on (tools/presets/heldout: other seeds than the calibration's, three
// synthesis methods, each section at the DI level of -18 LUFS) through every factory preset: on single notes, on
// strummed chords and on a lead line alike, each preset lands within 1.5 LU of its target with its true peak below
// -3 dBFS, so a change to a unit, a model or a preset cannot silently break the level match between presets.
// Default keeps its own level; its peak is held all the same.
class FactoryPresetLevels : public ::testing::TestWithParam<const char*>
{
};

TEST_P (FactoryPresetLevels, EveryPresetIsLevelMatchedWithHeadroom)
{
    const auto folder = juce::File (VESKA_SOURCE_DIR).getChildFile ("tools/presets/heldout");
    const auto file = folder.getChildFile (juce::String (GetParam()) + ".wav");
    const auto di = presetloudness::readDi (file);
    ASSERT_GT (di.size(), (size_t) (6 * presetloudness::sampleRate)) << file.getFullPathName();
    for (const char* name : presetloudness::presetNames)
    {
        SCOPED_TRACE (name);
        const auto out = presetloudness::render (name, di);
        if (! presetloudness::keepsItsLevel (name))
            EXPECT_NEAR (presetloudness::integratedLoudness (out), presetloudness::targetFor (name),
                         presetloudness::tolerance);
        EXPECT_LT (presetloudness::truePeakDb (out), presetloudness::peakCeilingDb);
    }
}

INSTANTIATE_TEST_SUITE_P (HeldOutDi, FactoryPresetLevels, ::testing::Values ("notes", "chords", "lead"),
                          [] (const auto& info) { return std::string (info.param); });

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
