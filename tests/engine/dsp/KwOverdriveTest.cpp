#include "engine/dsp/KwDiodeClipper.h"
#include "engine/dsp/KwOverdrive.h"
#include "support/AudioTestUtils.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace
{
struct CurvePoint
{
    double x, y;
};

TEST (DiodeClipper, OverdriveStaticCurveMatchesItsReferenceValues)
{
    const KwDiodeClipper clipper (1.44, 1.34);
    // The curve is not symmetric: 2.0 gives 0.78302 but -2.0 gives -0.73015, so both signs need
    // their own values.
    for (const auto p : { CurvePoint { 2.0, 0.78302 }, { 1.0, 0.72590 }, { 0.5, 0.49937 }, { -0.5, -0.49831 },
                          { -1.0, -0.68110 }, { -2.0, -0.73015 } })
        EXPECT_NEAR (clipper.transfer (p.x), p.y, 1.0e-5) << p.x;
    EXPECT_NEAR (clipper.transfer (0.0), 0.0, 1.0e-12);
    // The omega function is an approximation that equals e^x here, about 0.00674; the exact value
    // at -5 would be about 0.00669.
    EXPECT_DOUBLE_EQ (wrightOmega (-5.0), std::exp (-5.0));
}

TEST (DiodeClipper, HeldInputTakesTheMidpointFallbackAndSilenceStaysSilent)
{
    KwDiodeClipper clipper (1.44, 1.34);
    clipper.reset();
    double y = 0.0;
    // The first call steps from the reset state to -2. After that both ends of the step are equal
    // and the difference quotient would be 0/0, so the curve value at the midpoint is used, which
    // is the static value at -2.
    for (int i = 0; i < 4; ++i)
        y = clipper.clip (-2.0);
    EXPECT_NEAR (y, -0.73015, 1.0e-5);

    clipper.reset();
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR (clipper.clip (0.0), 0.0, 1.0e-12);
}

TEST (DiodeClipper, AntiderivativeStepEqualsTheCurveAveragedOverTheStep)
{
    // (F(b) - F(a)) / (b - a) is the mean of f over [a, b]; compare with a fine numerical average (up to the
    // error of the approximate omega inside both).
    KwDiodeClipper clipper (1.44, 1.34);
    clipper.reset();
    // Sets the previous input, so the next call covers the step from -0.3 to 0.8, which is 1.1
    // wide.
    clipper.clip (-0.3);
    const double y = clipper.clip (0.8);
    double mean = 0.0;
    // Samples the middle of each small interval, which keeps the error of the numerical mean far
    // below the tolerance.
    const int steps = 20000;
    for (int i = 0; i < steps; ++i)
        mean += clipper.transfer (-0.3 + 1.1 * (i + 0.5) / steps);
    EXPECT_NEAR (y, mean / steps, 2.0e-4);
}

struct DriveCase
{
    float drive;
    double inputGain;
    float postCutoff;
    float compensationDb;
};

TEST (Overdrive, DriveSetsGainCutoffAndCompensation)
{
    KwOverdrive od;
    // Gain in dB and cutoff are linear in the drive: 0.55 gives 16 + 24 * 0.55 = 29.2 dB and 6000
    // - 3000 * 0.55 = 4350 Hz. The compensation is not, as a straight line would give -8.975 dB
    // there. Drives of 2 and -1 act like 1 and 0.
    for (const auto c : { DriveCase { 0.0f, 6.3095734, 6000.0f, -6.5f }, { 1.0f, 100.0, 3000.0f, -11.0f },
                          { 0.55f, std::pow (10.0, 29.2 / 20.0), 4350.0f, -9.6f }, { 2.0f, 100.0, 3000.0f, -11.0f },
                          { -1.0f, 6.3095734, 6000.0f, -6.5f } })
    {
        od.setDrive (c.drive);
        for (int ch = 0; ch < 2; ++ch)
        {
            EXPECT_NEAR (od.clipper (ch).inputGain.load(), c.inputGain, 1.0e-5 * c.inputGain) << c.drive;
            EXPECT_NEAR (od.clipper (ch).getPostLowPassCutoff(), c.postCutoff, 0.01f) << c.drive;
        }
        EXPECT_NEAR (testutil::toDb (od.getDriveCompensation()), c.compensationDb, 1.0e-4) << c.drive;
    }
}

TEST (Overdrive, LevelAndToneFollowTheirLaws)
{
    KwOverdrive od;
    od.setLevel (0.0f);
    EXPECT_NEAR (od.getLevel(), 0.5011872f, 1.0e-6f);
    od.setLevel (1.0f);
    EXPECT_FLOAT_EQ (od.getLevel(), 1.0f);

    od.prepare (48000.0);
    od.setTone (0.0f);
    // Held by reference, so the checks after the second setTone see the redesigned filter.
    const auto& tone = od.toneFilter (0);
    EXPECT_EQ ((int) tone.type, (int) lowPass);
    EXPECT_NEAR (testutil::toDb (tone.magnitudeAt (1000.0, 48000.0)), -3.0, 0.1);
    od.setTone (1.0f);
    EXPECT_NEAR (testutil::toDb (tone.magnitudeAt (3500.0, 48000.0)), -3.0, 0.2);
    EXPECT_NEAR (testutil::toDb (tone.magnitudeAt (100.0, 48000.0)), 0.0, 0.01);
}

// The pedal's whole path, in double precision, written out from its law as a reference.
std::vector<float> referencePedal (const std::vector<float>& x, double gain, double postHz, double sampleRate)
{
    KwDiodeClipper c (1.44, 1.34);
    c.setPreHighPassCutoff (500.0f);
    c.setPostLowPassCutoff ((float) postHz);
    c.setSampleRate (sampleRate);
    c.reset();
    std::vector<float> y (x.size());
    for (size_t i = 0; i < x.size(); ++i)
    {
        // The gain is applied before the 500 Hz high-pass, and only the filtered signal reaches
        // the clipper.
        double v = c.clip (c.preHighPass.process (gain * x[i]));
        // The clean input is mixed in at -10 dB, without the drive gain, ahead of the DC blocker
        // and the post low-pass, so both filters act on the sum.
        v += std::pow (10.0, -0.5) * x[i];
        y[i] = (float) c.postLowPass.process (c.dcBlocker.process (v));
    }
    return y;
}

TEST (Overdrive, ProcessRunsClipperToneAndGainAndMonoLeavesChannelTwoAlone)
{
    constexpr double fs = 44100.0;
    KwOverdrive od;
    od.prepare (fs);
    od.setDrive (0.5f);
    od.setTone (1.0f);
    od.setLevel (1.0f);
    od.reset();

    const auto input = testutil::sine (220.0, fs, 4096, 0.3f);
    auto mono = input;
    float* one[1] = { mono.data() };
    od.process (one, (int) mono.size(), 1);

    // Reference: the pedal path, then the tone low-pass at 3500 Hz and the compensated level.
    auto expected = referencePedal (input, std::pow (10.0, 28.0 / 20.0), 4500.0, fs);
    KwBiquad tone;
    tone.w = (float) (2.0 * testutil::pi / fs);
    tone.type = lowPass;
    tone.frequency = 3500.0f;
    tone.designFirstOrder();
    tone.processFirstOrder (expected.data(), (int) expected.size());
    const float e = od.getDriveCompensation() * od.getLevel();
    double maxError = 0.0;
    for (size_t i = 0; i < input.size(); ++i)
        maxError = std::max (maxError, (double) std::fabs (mono[i] - expected[i] * e));
    EXPECT_LT (maxError, 1.0e-5);
    EXPECT_GT (testutil::rms (mono), 0.05);

    // Channel 2 was never run: a stereo block now gives on channel 2 what a fresh unit gives.
    KwOverdrive fresh;
    fresh.prepare (fs);
    fresh.setDrive (0.5f);
    fresh.setTone (1.0f);
    fresh.setLevel (1.0f);
    fresh.reset();
    auto a0 = input, a1 = input, b0 = input, b1 = input;
    float* used[2] = { a0.data(), a1.data() };
    float* unused[2] = { b0.data(), b1.data() };
    od.process (used, 4096, 2);
    fresh.process (unused, 4096, 2);
    EXPECT_EQ (a1, b1);
    EXPECT_NE (a0, b0);
}
// Both channels share each pass of the pedal path; each must still hear only its own input and its own clipper.
TEST (Overdrive, StereoBlockGivesEachChannelWhatAMonoUnitGivesIt)
{
    constexpr double fs = 48000.0;
    const auto makeUnit = [] {
        auto od = std::make_unique<KwOverdrive>();
        od->prepare (fs);
        od->setDrive (0.8f);
        od->setTone (0.3f);
        od->setLevel (0.7f);
        od->reset();
        return od;
    };
    const auto left = testutil::sine (220.0, fs, 3000, 0.3f);
    const auto right = testutil::sine (331.0, fs, 3000, 0.5f);
    auto stereo = makeUnit(), monoLeft = makeUnit(), monoRight = makeUnit();
    auto l = left, r = right, ml = left, mr = right;
    for (int start = 0; start < 3000; start += 100) // blocks that are not a multiple of the passes' runs
    {
        float* both[2] = { l.data() + start, r.data() + start };
        float* one[1] = { ml.data() + start };
        float* other[1] = { mr.data() + start };
        stereo->process (both, 100, 2);
        monoLeft->process (one, 100, 1);
        monoRight->process (other, 100, 1);
    }
    EXPECT_EQ (l, ml);
    EXPECT_EQ (r, mr);
    EXPECT_GT (testutil::rms (r), 0.05);
}
} // namespace
