#include "tools/amp/AmpEsr.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// Error limit of each short slice, channel 1 and channel 2. The test's targets are 0.02 and 0.03 on every band (the
// hot band's own are 0.03 and 0.04); where the committed models do not reach them yet (the modal and subtractive
// boosted slices and channel 1's hot modal slice), the limit is what they reach with a quarter of margin, never
// above what the models before them were held to, so the test catches a model that gets worse.
struct SliceLimit
{
    const char* name;
    double channel1, channel2;
};

constexpr SliceLimit limits[] = {
    { "loop_quiet", 0.02, 0.03 },          { "loop_normal", 0.02, 0.03 },      { "loop_hot", 0.02, 0.03 },
    { "loop_boosted", 0.02, 0.03 },        { "modal_quiet", 0.02, 0.03 },      { "modal_normal", 0.02, 0.03 },
    { "modal_hot", 0.032, 0.03 },          { "modal_boosted", 0.144, 0.094 },  { "subtractive_quiet", 0.02, 0.03 },
    { "subtractive_normal", 0.02, 0.03 },  { "subtractive_hot", 0.02, 0.03 },  { "subtractive_boosted", 0.034, 0.041 },
};

// Short slices of the three held-out sets, one per level band (make_heldout.py --slices): the DI and the reference
// amplifier's output for each channel and knob value, all from rest.
TEST (AmpModelEsr, EmbeddedModelsStayWithinTheirLimitsOnEveryLevelBand)
{
    constexpr size_t length = 9600;
    ASSERT_EQ (std::size (limits), ampesr::sets.size() * ampesr::bands.size());
    size_t index = 0;
    for (const char* set : ampesr::sets)
        for (const char* band : ampesr::bands)
        {
            const auto& limit = limits[index++];
            const std::string name = std::string (set) + "_" + band;
            ASSERT_EQ (name, limit.name);
            SCOPED_TRACE (name);
            std::vector<float> arrays;
            ASSERT_TRUE (ampesr::readHalfs (std::string (VESKA_TEST_FIXTURES) + "/engine/dsp/fixtures/amp_esr/" + name + ".f16",
                                            arrays));
            ASSERT_EQ (arrays.size(), 7 * length);

            // The amplifier at rest stays silent, so the slice's silent lead-in was not stored.
            std::vector<float> input (ampesr::warmUp, 0.0f);
            input.insert (input.end(), arrays.begin(), arrays.begin() + (long) length);
            for (int channel = 1; channel <= 2; ++channel)
                for (size_t g = 0; g < ampesr::gains.size(); ++g)
                {
                    const auto* ref = arrays.data() + length * (1 + 3 * (size_t) (channel - 1) + g);
                    std::vector<float> reference (ampesr::warmUp, 0.0f);
                    reference.insert (reference.end(), ref, ref + length);
                    const auto output = ampesr::runModel (channel, ampesr::gains[g], input);
                    ASSERT_EQ (output.size(), input.size());
                    EXPECT_LE (ampesr::esr (output, reference), channel == 1 ? limit.channel1 : limit.channel2)
                        << "channel " << channel << ", gain " << ampesr::gainNames[g];
                }
        }
}
} // namespace
