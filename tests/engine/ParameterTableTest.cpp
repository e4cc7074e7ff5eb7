#include "engine/KwPluginAudioProcessor.h"

#include <gtest/gtest.h>

namespace
{
// A row's position is part of the expectation, since rows are matched by index and not looked up
// by id.
struct Expected
{
    const char* id;
    // True only for a real on/off parameter. isChorusMonoStereo is false in spite of its name,
    // because its range runs from 0 to 2.
    bool isSwitch;
    // In the parameter's own units, not normalised: tunerPitch has 440 here, not its position
    // between 0 and 1.
    float min, max, defaultValue;
};

// The host order of the parameter table, written out once by hand.
const Expected table[] = {
    { "inputGaindB", false, -20.0f, 20.0f, 0.0f },
    { "outputGaindB", false, -20.0f, 20.0f, 0.0f },
    { "fxVisible", false, 0.0f, 3.0f, 1.0f },
    { "isTunerMuted", true, 0.0f, 1.0f, 1.0f },
    { "tunerPitch", false, 432.0f, 445.0f, 440.0f },
    { "isDynControlOn", true, 0.0f, 1.0f, 1.0f },
    { "dynBal", false, 0.0f, 1.0f, 0.5f },
    { "dynSmooth", false, 0.0f, 1.0f, 0.5f },
    { "isDynOn_0", true, 0.0f, 1.0f, 0.0f },
    { "dynRhytmVal_0", false, 0.0f, 1.0f, 0.25f },
    { "dynLeadVal_0", false, 0.0f, 1.0f, 0.75f },
    { "isDynOn_1", true, 0.0f, 1.0f, 0.0f },
    { "dynRhytmVal_1", false, -12.0f, 12.0f, -3.0f },
    { "dynLeadVal_1", false, -12.0f, 12.0f, 1.0f },
    { "isDynOn_2", true, 0.0f, 1.0f, 0.0f },
    { "dynRhytmVal_2", false, 0.0f, 1.0f, 0.25f },
    { "dynLeadVal_2", false, 0.0f, 1.0f, 0.75f },
    { "isDynOn_3", true, 0.0f, 1.0f, 0.0f },
    { "dynRhytmVal_3", false, -12.0f, 12.0f, -3.0f },
    { "dynLeadVal_3", false, -12.0f, 12.0f, 1.0f },
    { "isDynOn_4", true, 0.0f, 1.0f, 0.0f },
    { "dynRhytmVal_4", false, 0.0f, 1.0f, 0.25f },
    { "dynLeadVal_4", false, 0.0f, 1.0f, 0.75f },
    { "isDynOn_5", true, 0.0f, 1.0f, 0.0f },
    { "dynRhytmVal_5", false, 0.0f, 1.0f, 0.5f },
    { "dynLeadVal_5", false, 0.0f, 1.0f, 0.8f },
    { "isDynOn_6", true, 0.0f, 1.0f, 0.0f },
    { "dynRhytmVal_6", false, 0.0f, 1.0f, 0.2f },
    { "dynLeadVal_6", false, 0.0f, 1.0f, 0.9f },
    { "isDynOn_7", true, 0.0f, 1.0f, 0.0f },
    { "dynRhytmVal_7", false, 0.0f, 1.0f, 0.2f },
    { "dynLeadVal_7", false, 0.0f, 1.0f, 0.9f },
    { "isDynOn_8", true, 0.0f, 1.0f, 0.0f },
    { "dynRhytmVal_8", false, 0.0f, 1.0f, 0.1f },
    { "dynLeadVal_8", false, 0.0f, 1.0f, 0.5f },
    { "isDynOn_9", true, 0.0f, 1.0f, 0.0f },
    { "dynRhytmVal_9", false, 0.0f, 1.0f, 0.1f },
    { "dynLeadVal_9", false, 0.0f, 1.0f, 0.5f },
    { "isLowCutOn", true, 0.0f, 1.0f, 0.0f },
    { "lowCutFreq", false, 50.0f, 150.0f, 60.0f },
    { "isHighCutOn", true, 0.0f, 1.0f, 0.0f },
    { "highCutFreq", false, 6000.0f, 20000.0f, 16000.0f },
    { "isGateOn", true, 0.0f, 1.0f, 0.0f },
    { "gateThreshold", false, -90.0f, -40.0f, -80.0f },
    { "isCompOn", true, 0.0f, 1.0f, 0.0f },
    { "compCompression", false, 0.0f, 1.0f, 0.6f },
    { "isOverdriveOn", true, 0.0f, 1.0f, 0.0f },
    { "odDrive", false, 0.0f, 1.0f, 0.5f },
    { "odTone", false, 0.0f, 1.0f, 0.5f },
    { "odLevel", false, 0.0f, 1.0f, 0.5f },
    { "isAmpOn", true, 0.0f, 1.0f, 0.0f },
    { "ch1orCh2", true, 0.0f, 1.0f, 0.0f },
    { "gain_1", false, 0.0f, 1.0f, 0.5f },
    { "volume_1", false, -12.0f, 12.0f, 0.0f },
    { "treble_1", false, -9.0f, 9.0f, 0.0f },
    { "middle_1", false, -9.0f, 9.0f, 0.0f },
    { "bass_1", false, -9.0f, 9.0f, 0.0f },
    { "gain_2", false, 0.0f, 1.0f, 0.5f },
    { "volume_2", false, -12.0f, 12.0f, 0.0f },
    { "treble_2", false, -9.0f, 9.0f, 0.0f },
    { "middle_2", false, -9.0f, 9.0f, 0.0f },
    { "bass_2", false, -9.0f, 9.0f, 0.0f },
    { "isCabOn", true, 0.0f, 1.0f, 0.0f },
    { "isChorusOn", true, 0.0f, 1.0f, 0.0f },
    { "isChorusMonoStereo", false, 0.0f, 2.0f, 0.0f },
    { "chorusLevel", false, 0.0f, 1.0f, 0.8f },
    { "chorusRate", false, 0.0f, 1.0f, 0.3f },
    { "chorusDepth", false, 0.0f, 1.0f, 0.4f },
    { "isPhaserOn", true, 0.0f, 1.0f, 0.0f },
    { "isPhaserMonoStereo", false, 0.0f, 2.0f, 0.0f },
    { "phaserLevel", false, 0.0f, 1.0f, 0.8f },
    { "phaserRate", false, 0.0f, 1.0f, 0.5f },
    { "phaserDepth", false, 0.0f, 1.0f, 0.5f },
    { "isDelayOn", true, 0.0f, 1.0f, 0.0f },
    { "isDelaySyncOn", true, 0.0f, 1.0f, 1.0f },
    { "isDelayDigitalAnalog", true, 0.0f, 1.0f, 0.0f },
    { "isDelayMonoStereo", true, 0.0f, 1.0f, 1.0f },
    { "isDelaySpillOverOn", true, 0.0f, 1.0f, 0.0f },
    { "delayLevel", false, 0.0f, 1.0f, 0.2f },
    { "delayFeedback", false, 0.0f, 1.0f, 0.25f },
    { "delayTimeDivision", false, 0.0f, 14.0f, 8.0f },
    { "delayBpm", false, 40.0f, 180.0f, 80.0f },
    { "isReverbOn", true, 0.0f, 1.0f, 0.0f },
    { "isReverbSpillOverOn", true, 0.0f, 1.0f, 0.0f },
    { "reverbLevel", false, 0.0f, 1.0f, 0.25f }
};

TEST (ParameterTable, MatchesTheTableInHostOrder)
{
    KwPluginAudioProcessor processor;
    const auto& all = processor.getParameters();
    ASSERT_EQ (all.size(), 85);
    ASSERT_EQ (std::size (table), 85u);

    for (int i = 0; i < all.size(); ++i)
    {
        const auto& e = table[i];
        auto* p = dynamic_cast<juce::RangedAudioParameter*> (all[i]);
        ASSERT_NE (p, nullptr) << i;
        SCOPED_TRACE (e.id);
        EXPECT_EQ (p->getParameterID(), juce::String (e.id));
        EXPECT_EQ (p->getName (100), parameters::displayName (e.id));
        EXPECT_EQ (p->getLabel(), juce::String());
        EXPECT_EQ (p->getVersionHint(), 1);
        EXPECT_EQ (dynamic_cast<juce::AudioParameterBool*> (p) != nullptr, e.isSwitch);
        const auto& range = p->getNormalisableRange();
        EXPECT_FLOAT_EQ (range.start, e.min);
        EXPECT_FLOAT_EQ (range.end, e.max);
        EXPECT_FLOAT_EQ (p->convertFrom0to1 (p->getDefaultValue()), e.defaultValue);
        if (! e.isSwitch)
        {
            EXPECT_FLOAT_EQ (range.interval, 0.01f);
            EXPECT_FLOAT_EQ (range.skew, 1.0f);
        }
    }
}

TEST (ParameterTable, DisplayNamesCapitaliseTheFirstLetter)
{
    // Only the first character changes; inner capitals, digits and underscores stay as they are.
    EXPECT_EQ (parameters::displayName ("inputGaindB"), "InputGaindB");
    EXPECT_EQ (parameters::displayName ("ch1orCh2"), "Ch1orCh2");
    EXPECT_EQ (parameters::displayName ("dynLeadVal_3"), "DynLeadVal_3");
}

TEST (ParameterTable, NumbersSnapToHundredthsAboveTheirMinimum)
{
    KwPluginAudioProcessor processor;
    for (const char* id : { "highCutFreq", "tunerPitch", "gateThreshold", "volume_1" })
    {
        auto* p = processor.apvts.getParameter (id);
        const float start = p->getNormalisableRange().start;
        // For tunerPitch, 0.123457 maps to 432 + 0.123457 * 13 = 433.6049, which must be stored as
        // 433.60, 160 steps above the minimum.
        for (float normalised : { 0.123457f, 0.5f, 0.987654f })
        {
            p->setValueNotifyingHost (normalised);
            const double v = processor.apvts.getRawParameterValue (id)->load();
            const double steps = std::round ((v - start) / 0.01);
            // The tolerance is tight enough to reject an unsnapped 433.6049, yet leaves room for
            // float rounding: near 19827, reached by highCutFreq, neighbouring floats are about
            // 0.002 apart.
            EXPECT_NEAR (v, start + steps * 0.01, 1e-3) << id;
            }
    }
}

TEST (ParameterTable, CurrentPageIsTheIntegerPartOfFxVisible)
{
    KwPluginAudioProcessor processor;
    EXPECT_EQ (processor.currentPage.load(), 1);
    auto* page = processor.apvts.getParameter ("fxVisible");
    // 2.99 tells truncation from rounding, which would give page 3.
    page->setValueNotifyingHost (page->convertTo0to1 (2.99f));
    // The page is read only after this call, so the test does not show whether the parameter
    // change alone updates it.
    processor.bindParameters();
    EXPECT_EQ (processor.currentPage.load(), 2);
}
} // namespace
