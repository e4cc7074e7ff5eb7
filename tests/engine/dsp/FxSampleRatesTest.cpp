// Every effect unit at every rate an audio device may offer: no access outside a buffer (run under ASan) and no
// filter designed from a fixed frequency turns unstable where that frequency lies near or above Nyquist.

#include "engine/dsp/KwChorus.h"
#include "engine/dsp/KwComp.h"
#include "engine/dsp/KwLimiter.h"
#include "engine/dsp/KwPhaser.h"
#include "engine/dsp/KwPlateReverb.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <random>
#include <vector>

namespace
{
using Fx = KwAudioFx<float>;

// One effect under test: a label for the failure message and a factory that returns a fresh
// instance through the common base class.
struct RateCase
{
    const char* unit;
    std::function<std::unique_ptr<Fx>()> make;
};

class FxSampleRates : public ::testing::TestWithParam<double>
{
};

// Each unit gets noise and then an equal stretch of silence, so a filter whose state grows by
// itself still shows up after its input has stopped.
TEST_P (FxSampleRates, NoiseThenSilenceStaysFiniteAndBounded)
{
    const double rate = GetParam();
    const RateCase units[] = {
        { "compressor", [] { return std::make_unique<KwComp<float>>(); } },
        { "limiter", [] { return std::make_unique<KwLimiter<float>>(); } },
        { "phaser", [] { auto p = std::make_unique<KwPhaser<float>>(); p->setDepth (1.0f); p->setRate (1.0f); return p; } },
        { "chorus", [] { auto c = std::make_unique<KwChorus<float>>(); c->setDepth (1.0f); c->setRate (1.0f); return c; } },
        { "plate reverb", [] { auto r = std::make_unique<KwPlateReverb<float>>(); r->setLevel (1.0f); return r; } },
    };
    const int blockSize = 128;
    // Number of 128-sample blocks in 0.4 s, rounded down: 150 at 48000 Hz, 25 at 8000 Hz. The run
    // is twice that long.
    const int blocks = (int) (rate * 0.4) / blockSize;

    for (const auto& u : units)
    {
        auto fx = u.make();
        fx->prepare (rate, blockSize);
        fx->reset();
        // The generator is seeded inside the loop, so the units get identical noise at a given
        // rate, whatever their order in the table.
        std::minstd_rand random (7);
        std::uniform_real_distribution<float> noise (-0.5f, 0.5f);
        std::vector<float> left ((size_t) blockSize), right ((size_t) blockSize);
        float peak = 0.0f;
        bool finite = true;
        for (int b = 0; b < 2 * blocks; ++b)
        {
            for (int i = 0; i < blockSize; ++i)
            {
                left[(size_t) i] = b < blocks ? noise (random) : 0.0f;
                right[(size_t) i] = b < blocks ? noise (random) : 0.0f;
            }
            float* channels[] = { left.data(), right.data() };
            // Blocks 0, 3, 6 and so on pass one channel, so the channel count changes in
            // mid-stream. The right buffer is filled and checked in those blocks too.
            fx->process (channels, blockSize, b % 3 == 0 ? 1 : 2);
            for (int i = 0; i < blockSize; ++i)
            {
                finite = finite && std::isfinite (left[(size_t) i]) && std::isfinite (right[(size_t) i]);
                // A NaN cannot become the peak: comparing with it is false, so std::max keeps the
                // earlier value. Only the finite flag reports it.
                peak = std::max ({ peak, std::fabs (left[(size_t) i]), std::fabs (right[(size_t) i]) });
            }
        }
        EXPECT_TRUE (finite) << u.unit << " at " << rate;
        EXPECT_LT (peak, 4.0f) << u.unit << " at " << rate;
    }
}

INSTANTIATE_TEST_SUITE_P (DeviceRates, FxSampleRates,
                          ::testing::Values (8000.0, 11025.0, 16000.0, 22050.0, 32000.0, 44100.0, 48000.0, 88200.0,
                                             96000.0, 176400.0, 192000.0, 352800.0, 384000.0));
} // namespace
