/*
 * Feeds short hand-made blocks to the level meters and reads back the published levels. The checks
 * cover an instant rise to the absolute peak, an exponential release that carries on from block to
 * block, the routing of input and output channels, and a clear that resets both the published
 * levels and the follower behind them.
 */
#include "engine/dsp/KwLevelMeters.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// Takes the channels by value, so the block points at private copies. There must be at least one
// channel, and none may be shorter than the first, whose length is used for all.
void feed (KwLevelMeters& meters, bool input, std::vector<std::vector<float>> channels)
{
    std::vector<float*> pointers;
    for (auto& c : channels)
        pointers.push_back (c.data());
    juce::dsp::AudioBlock<float> block (pointers.data(), pointers.size(), channels[0].size());
    if (input)
        meters.updateInput (block);
    else
        meters.updateOutput (block);
}

TEST (LevelMeters, AFullScaleSampleSetsTheLevelAtOnceThenItReleasesOver3000ms)
{
    KwLevelMeters meters;
    meters.prepare (48000.0);
    std::vector<float> block (480, 0.0f);
    // The peak is the last sample, so no release step follows it and the level can be compared
    // with exactly 1.0.
    block.back() = -1.0f;
    feed (meters, true, { block });
    EXPECT_EQ (meters.getLevel (KwLevelMeters::inputLeft), 1.0f);

    // One-pole release: after t seconds the level is exp(-2 pi t / 3 s); after the 3000 ms it is e^(-2 pi).
    const double c = std::exp (-2.0 * 3.14159265358979 / (48000.0 * 0.001 * 3000.0));
    // 300 blocks of 480 samples are 144000 samples, or 3 s at 48 kHz. The tenth block ends at 0.1
    // s, where the level should be about 0.81.
    for (int blocks = 1; blocks <= 300; ++blocks)
    {
        feed (meters, true, { std::vector<float> (480, 0.0f) });
        if (blocks == 10 || blocks == 300)
        {
            EXPECT_NEAR (meters.getLevel (KwLevelMeters::inputLeft), std::pow (c, 480.0 * blocks), 1e-4) << blocks;
        }
    }
    EXPECT_NEAR (meters.getLevel (KwLevelMeters::inputLeft), std::exp (-2.0 * 3.14159265358979), 1e-4);
}

TEST (LevelMeters, InputAndOutputPairsFollowTheirOwnChannels)
{
    KwLevelMeters meters;
    meters.prepare (48000.0);
    feed (meters, true, { { 0.0f, 0.5f }, { 0.25f, 0.0f } });
    feed (meters, false, { { 0.8f, 0.0f } }); // a mono block: both output levels are its level
    EXPECT_FLOAT_EQ (meters.getLevel (KwLevelMeters::inputLeft), 0.5f);
    // The 0.25 peak is one sample before the end, so it has released by one step to about 0.24999.
    EXPECT_LT (meters.getLevel (KwLevelMeters::inputRight), 0.25f);
    EXPECT_GT (meters.getLevel (KwLevelMeters::inputRight), 0.2499f);
    EXPECT_EQ (meters.getLevel (KwLevelMeters::outputLeft), meters.getLevel (KwLevelMeters::outputRight));
    EXPECT_GT (meters.getLevel (KwLevelMeters::outputLeft), 0.7999f);

    meters.clear();
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (meters.levels[(size_t) i].load(), 0.0f) << i;
    feed (meters, false, { { 0.1f } });
    EXPECT_FLOAT_EQ (meters.getLevel (KwLevelMeters::outputLeft), 0.1f); // the follower state was cleared too
}
} // namespace
