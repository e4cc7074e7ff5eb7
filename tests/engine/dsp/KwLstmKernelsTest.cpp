#include "engine/dsp/KwAmpModel.h"
#include "engine/dsp/KwLstmKernels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

namespace
{
// Every kernel set this machine can run: the portable one always, the AVX2 one where the CPU has it.
std::vector<const kwlstm::Kernels*> availableKernels()
{
    std::vector<const kwlstm::Kernels*> sets { &kwlstm::plainKernels() };
    // avx2Kernels returns null where the set cannot run, so the list always holds the portable set
    // and at most one more.
    if (const auto* avx2 = kwlstm::avx2Kernels())
        sets.push_back (avx2);
    return sets;
}

// Weights in the range a trained model has.
KwLstmLayer::Weights randomWeights (std::mt19937& rng)
{
    std::uniform_real_distribution<float> u (-1.0f, 1.0f);
    KwLstmLayer::Weights w;
    for (int r = 0; r < w.rows(); ++r)
        for (int c = 0; c < w.cols(); ++c)
            w (r, c) = 0.8f * u (rng);
    return w;
}

TEST (LstmKernels, TheEnvironmentVariableSelectsThePortableSet)
{
    const char* choice = std::getenv ("VESKA_DSP_KERNELS");
    // The process reads its choice from the environment, so one run covers one branch. With
    // neither the variable nor AVX2, only the default of a new layer is checked.
    if (choice != nullptr && std::strcmp (choice, "plain") == 0)
    {
        EXPECT_STREQ (kwlstm::kernels().name, "plain");
    }
    else if (kwlstm::avx2Kernels() != nullptr)
    {
        EXPECT_EQ (&kwlstm::kernels(), kwlstm::avx2Kernels());
    }
    EXPECT_EQ (KwLstmLayer().kernels, &kwlstm::kernels());
}

TEST (LstmKernels, LogisticAndTanhMatchTheirExactFormsOverTheWholeRange)
{
    for (const auto* set : availableKernels())
    {
        double worstLogistic = 0.0, worstTanh = 0.0;
        // 80 gate sums per step, swept from -30 to 30, plus the saturation limits of the exponent clamp.
        for (int sweep = 0; sweep < 40; ++sweep)
        {
            float z[KwLstmLayer::gateCount];
            for (int g = 0; g < KwLstmLayer::gateCount; ++g)
                z[g] = -30.0f + 60.0f * (float) (sweep * KwLstmLayer::gateCount + g) / 3199.0f;
            if (sweep == 0)
                z[0] = -200.0f, z[1] = 200.0f, z[60] = -200.0f, z[61] = 200.0f, z[62] = 0.0f, z[63] = 1.0e-3f;
            float a[KwLstmLayer::gateCount];
            set->activations (z, a);
            for (int g = 0; g < 60; ++g)
                worstLogistic = std::max (worstLogistic, std::fabs (a[g] - 1.0 / (1.0 + std::exp (-(double) z[g]))));
            for (int j = 0; j < 20; ++j)
                worstTanh = std::max (worstTanh, std::fabs (a[60 + j] - std::tanh ((double) z[60 + j])));
        }
        EXPECT_LT (worstLogistic, 3.0e-7) << set->name;
        EXPECT_LT (worstTanh, 5.0e-7) << set->name;
    }
}

TEST (LstmKernels, ANaNInputReachesTheStateSoTheChainCanReset)
{
    for (const auto* set : availableKernels())
    {
        KwAmpModel model;
        for (auto& n : model.networks)
        {
            n.lstm.kernels = set;
            n.lstm.setWeights (KwLstmLayer::Weights::Constant (0.1f));
        }
        model.prepare (48000.0);
        const float input[2] = { std::numeric_limits<float>::quiet_NaN(), 0.5f };
        model.networks[0].lstm.forward (input);
        EXPECT_TRUE (std::isnan (model.networks[0].lstm.hiddenState[0])) << set->name;
        EXPECT_TRUE (std::isnan (model.networks[0].lstm.cellState[19])) << set->name;
    }
}

// The step keeps the bias plus conditioning term while the conditioning holds still. Held, moved, NaN and after new
// weights, each step must equal the step of a layer that starts from the same state with nothing kept.
TEST (LstmKernels, AKeptConditioningTermNeverOutlivesItsValueOrItsWeights)
{
    std::mt19937 rng (11);
    std::uniform_real_distribution<float> u (-1.0f, 1.0f);
    const auto w0 = randomWeights (rng), w1 = randomWeights (rng);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Conditioning per step, and the weights set just before it.
    const struct
    {
        float conditioning;
        const KwLstmLayer::Weights* newWeights;
    } steps[] = { { 0.5f, nullptr }, { 0.5f, nullptr }, { 0.7f, nullptr }, { 0.7f, nullptr }, { 0.5f, nullptr },
                  { 0.5f, &w1 },    { 0.5f, nullptr }, { nan, nullptr },  { 0.5f, nullptr }, { 0.5f, &w0 } };
    for (const auto* set : availableKernels())
    {
        KwLstmLayer kept;
        kept.kernels = set;
        kept.setWeights (w0);
        const KwLstmLayer::Weights* current = &w0;
        for (size_t n = 0; n < std::size (steps); ++n)
        {
            if (steps[n].newWeights != nullptr)
                kept.setWeights (*(current = steps[n].newWeights));
            KwLstmLayer fresh; // nothing kept
            fresh.kernels = set;
            fresh.setWeights (*current);
            fresh.cellState = kept.cellState;
            fresh.hiddenState = kept.hiddenState;
            fresh.inputVector = kept.inputVector;
            const float input[2] = { 0.3f * u (rng), steps[n].conditioning };
            kept.forward (input);
            fresh.forward (input);
            if (std::isnan (steps[n].conditioning))
            {
                EXPECT_TRUE (std::isnan (kept.hiddenState[0])) << set->name << " step " << n;
                kept.reset();
                continue;
            }
            float worst = 0.0f;
            for (int j = 0; j < 20; ++j)
                worst = std::max (worst, std::fabs (kept.hiddenState[j] - fresh.hiddenState[j]));
            EXPECT_EQ (worst, 0.0f) << set->name << " step " << n;
            EXPECT_GT (kept.hiddenState.cwiseAbs().maxCoeff(), 0.05f) << set->name << " step " << n;
        }
    }
}

// The portable and the AVX2 sets run the same arithmetic (apart from fused multiply-adds) on random models, at the
// plain 48 kHz recurrence and at the interpolated 88.2 and 96 kHz ones.
TEST (LstmKernels, BothSetsGiveTheSameNetworkOutput)
{
    const auto* avx2 = kwlstm::avx2Kernels();
    if (avx2 == nullptr)
        GTEST_SKIP() << "this CPU has no AVX2 and FMA";
    std::mt19937 rng (77);
    std::uniform_real_distribution<float> u (-1.0f, 1.0f);
    for (const double rate : { 48000.0, 88200.0, 96000.0 })
    {
        KwLstmNetwork plain, fast;
        plain.lstm.kernels = plain.dense.kernels = &kwlstm::plainKernels();
        fast.lstm.kernels = fast.dense.kernels = avx2;
        KwLstmLayer::Weights w = KwLstmLayer::Weights::Zero();
        for (int r = 0; r < w.rows(); ++r)
            for (int c = 0; c < w.cols(); ++c)
                w (r, c) = 0.8f * u (rng);
        KwLstmLayer::Vector dense;
        for (int j = 0; j < 20; ++j)
            dense[j] = 0.5f * u (rng);
        const float ratio = (float) rate / 48000.0f;
        const float frac = rate <= 48000.0 ? 0.0f : ratio - std::floor (ratio);
        for (auto* n : { &plain, &fast })
        {
            n->lstm.setWeights (w);
            n->dense.weights = dense;
            n->dense.bias = 0.1f;
            n->lstm.setRateCorrection (rate <= 48000.0 ? 1 : (int) std::floor (ratio), 1.0f - frac, frac);
        }
        double worst = 0.0, level = 0.0;
        for (int i = 0; i < 4000; ++i)
        {
            const float x = 0.7f * std::sin (0.013f * (float) i) + 0.2f * u (rng);
            const float a = plain.step (x, 0.6f), b = fast.step (x, 0.6f);
            worst = std::max (worst, (double) std::fabs (a - b));
            level = std::max (level, (double) std::fabs (a - x));
        }
        EXPECT_LT (worst, 1.0e-5) << rate;
        EXPECT_GT (level, 0.05) << rate; // the network does contribute
    }
}

// The stereo pass steps both channels' networks together; each channel must come out as its own network stepped
// alone would give it, with the weights shared (a loaded model) or not, at the plain and the interpolated rates.
TEST (LstmKernels, TheStereoPassMatchesEachChannelSteppedAlone)
{
    std::mt19937 rng (5);
    std::uniform_real_distribution<float> u (-1.0f, 1.0f);
    for (const auto* set : availableKernels())
        for (const bool shared : { true, false })
            for (const double rate : { 48000.0, 88200.0 })
            {
                // aloneRight's network 0 is set up as stereo's network 1.
                KwAmpModel stereo, alone, aloneRight;
                const auto w0 = randomWeights (rng);
                const auto w1 = shared ? w0 : randomWeights (rng);
                const auto setUp = [&] (KwLstmNetwork& n, int c) {
                    n.lstm.kernels = n.dense.kernels = set;
                    n.lstm.setWeights (c == 0 ? w0 : w1);
                    for (int j = 0; j < 20; ++j)
                        n.dense.weights[j] = 0.05f * (float) (j - 10 + 3 * c);
                    n.dense.bias = 0.1f * (float) c;
                };
                for (auto* m : { &stereo, &alone, &aloneRight })
                    m->prepare (rate);
                setUp (stereo.networks[0], 0);
                setUp (stereo.networks[1], 1);
                setUp (alone.networks[0], 0);
                setUp (aloneRight.networks[0], 1);
                std::vector<float> left (256), right (256);
                for (size_t i = 0; i < left.size(); ++i)
                {
                    left[i] = 0.6f * std::sin (0.05f * (float) i);
                    right[i] = 0.3f * u (rng);
                }
                auto expectedLeft = left, expectedRight = right;
                float* both[2] = { left.data(), right.data() };
                float* first[1] = { expectedLeft.data() };
                float* second[1] = { expectedRight.data() };
                stereo.process (both, 256, 2);
                alone.process (first, 256, 1);
                aloneRight.process (second, 256, 1);
                double worstLeft = 0.0, worstRight = 0.0, level = 0.0;
                for (size_t i = 0; i < left.size(); ++i)
                {
                    worstLeft = std::max (worstLeft, (double) std::fabs (left[i] - expectedLeft[i]));
                    worstRight = std::max (worstRight, (double) std::fabs (right[i] - expectedRight[i]));
                    level = std::max (level, (double) std::fabs (right[i] - left[i]));
                }
                EXPECT_LT (worstLeft, 1.0e-6) << set->name << " shared " << shared << " rate " << rate;
                EXPECT_LT (worstRight, 1.0e-6) << set->name << " shared " << shared << " rate " << rate;
                EXPECT_GT (level, 0.05); // the channels differ, so a swapped or shared state would show
            }
}
} // namespace
