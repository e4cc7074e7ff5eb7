/*
 * Measures the gain of the low-cut and high-cut filters at chosen frequencies. Each table row
 * prepares a new unit at 48 kHz, sets one cut frequency through parameterChanged and sends a sine
 * through the matching filter, once per channel.
 */
#include "engine/KwPrePostEQ_I.h"
#include "support/AudioTestUtils.h"

#include <gtest/gtest.h>

namespace
{
// Second-order Butterworth sections: -3 dB at the cut frequency, 12 dB per octave beyond it.
TEST (CutFilters, FollowTheirFrequencyParameters)
{
    struct Case
    {
        const char* id;
        float value;
        double probeHz, expectedDb, toleranceDb;
    };
    // The second row lies two octaves below the cut: 10 * log10 (1 + 4^4) is 24.1 dB of loss.
    for (const auto& c : { Case { "lowCutFreq", 150.0f, 150.0, -3.01, 0.05 },
                           Case { "lowCutFreq", 150.0f, 37.5, -24.1, 0.2 },
                           Case { "lowCutFreq", 50.0f, 1000.0, 0.0, 0.01 },
                           Case { "highCutFreq", 6000.0f, 6000.0, -3.01, 0.1 },
                           Case { "highCutFreq", 6000.0f, 500.0, 0.0, 0.01 },
                           Case { "highCutFreq", 16000.0f, 16000.0, -3.01, 0.3 } })
    {
        KwPrePostEQ_I eq;
        eq.prepare (48000.0);
        eq.parameterChanged (c.id, c.value);
        const bool lowCut = juce::String (c.id) == "lowCutFreq";
        for (int channel = 0; channel < 2; ++channel)
        {
            const double db = testutil::sineGainDb (c.probeHz, 48000.0, [&] (float* x, int n) {
                juce::AudioBuffer<float> buffer (2, n);
                buffer.clear();
                // Only the channel under test carries the sine; the other stays silent.
                buffer.copyFrom (channel, 0, x, n);
                juce::dsp::AudioBlock<float> block (buffer);
                // Clears the filter memory, so channel 1 does not start with what the run for
                // channel 0 left.
                eq.reset();
                if (lowCut)
                    eq.processLowCut (block);
                else
                    eq.processHighCut (block);
                // The gain is measured on x, so the filtered channel has to go back there.
                juce::FloatVectorOperations::copy (x, buffer.getReadPointer (channel), n);
            });
            EXPECT_NEAR (db, c.expectedDb, c.toleranceDb) << c.id << " " << c.value << " at " << c.probeHz
                                                          << " Hz, channel " << channel;
        }
    }
}
} // namespace
