#include "engine/dsp/KwAmpModel.h"
#include "support/AudioTestUtils.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <random>

namespace
{
using json = nlohmann::json;

// A missing fixture is reported by name without stopping here; parsing the failed stream then
// throws, which ends the test.
json readFixture (const char* name)
{
    std::ifstream in (std::string (VESKA_TEST_FIXTURES) + "/engine/dsp/fixtures/" + name);
    EXPECT_TRUE (in.good()) << name;
    return json::parse (in);
}

// A model text with every tensor filled from a seeded generator.
json randomModel (unsigned seed, float scale = 0.5f)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> u (-scale, scale);
    const auto matrix = [&] (int rows, int columns) {
        json m = json::array();
        for (int r = 0; r < rows; ++r)
        {
            json row = json::array();
            for (int c = 0; c < columns; ++c)
                row.push_back (u (rng));
            m.push_back (row);
        }
        return m;
    };
    const auto vector = [&] (int n) {
        json v = json::array();
        for (int i = 0; i < n; ++i)
            v.push_back (u (rng));
        return v;
    };
    json sd;
    // The 80 rows are four gate blocks of 20 hidden units each. The two columns belong to the
    // audio sample and the conditioning value, in that order.
    sd["rec.weight_ih_l0"] = matrix (80, 2);
    sd["rec.weight_hh_l0"] = matrix (80, 20);
    sd["rec.bias_ih_l0"] = vector (80);
    sd["rec.bias_hh_l0"] = vector (80);
    sd["lin.weight"] = matrix (1, 20);
    sd["lin.bias"] = vector (1);
    return json { { "model_data", { { "model", "SimpleRNN" } } }, { "state_dict", sd } };
}

// The dumped string is a temporary that lives until the call returns, so the pointer stays valid
// while the loader reads it.
bool load (KwAmpModel& model, const json& text) { return model.loadFromJson (text.dump().c_str()); }

// Runs one network over a fixture's input at its fixed conditioning and returns the largest error.
double fixtureError (const char* name)
{
    const auto fixture = readFixture (name);
    KwAmpModel model;
    EXPECT_TRUE (load (model, fixture.at ("model"))) << model.getLoadError();
    // At 48 kHz the state is fed back after exactly one step with no blending, which is the plain
    // recurrence that the reference output needs.
    model.prepare (48000.0);
    const float cond = fixture.at ("cond").get<float>();
    const auto input = fixture.at ("input").get<std::vector<float>>();
    const auto output = fixture.at ("output").get<std::vector<float>>();
    EXPECT_EQ (input.size(), output.size());
    double worst = 0.0;
    // The state carries over from sample to sample, so the samples must run in order, and an early
    // mistake also affects later outputs.
    for (size_t i = 0; i < input.size(); ++i)
        worst = std::max (worst, (double) std::fabs (model.networks[0].step (input[i], cond) - output[i]));
    return worst;
}

TEST (AmpModelNetwork, MatchesPyTorchOnTheGoldenSequence)
{
    EXPECT_LT (fixtureError ("lstm_golden.json"), 1.0e-4);
}

TEST (AmpModelNetwork, GateProbeCatchesAGateReorderSlip)
{
    // Only PyTorch's cell-candidate block is non-zero; any other placement of it changes the output.
    EXPECT_LT (fixtureError ("lstm_gate_probe.json"), 1.0e-4);
}

TEST (AmpModelLoader, ReordersGatesTransposesAndSumsBiases)
{
    auto text = randomModel (7);
    KwAmpModel model;
    ASSERT_TRUE (load (model, text)) << model.getLoadError();
    const auto& sd = text["state_dict"];
    const int source[4] = { 1, 0, 3, 2 }; // forget, input, output, candidate <- PyTorch's i, f, g, o
    for (const auto& network : model.networks)
    {
        const auto& w = network.lstm.weights();
        for (int g = 0; g < 80; ++g)
        {
            const int s = source[g / 20] * 20 + g % 20;
            EXPECT_FLOAT_EQ (w (g, 0), sd["rec.weight_ih_l0"][s][0].get<float>());
            EXPECT_FLOAT_EQ (w (g, 1), sd["rec.weight_ih_l0"][s][1].get<float>());
            EXPECT_FLOAT_EQ (w (g, 2 + 13), sd["rec.weight_hh_l0"][s][13].get<float>());
            EXPECT_FLOAT_EQ (w (g, 22),
                             sd["rec.bias_ih_l0"][s].get<float>() + sd["rec.bias_hh_l0"][s].get<float>());
        }
        EXPECT_FLOAT_EQ (network.dense.weights[19], sd["lin.weight"][0][19].get<float>());
        EXPECT_FLOAT_EQ (network.dense.bias, sd["lin.bias"][0].get<float>());
    }
}

// A text that the loader must refuse, and a piece of the message it must give, so that each case
// fails for the intended reason.
struct BadText
{
    const char* name;
    std::function<std::string()> make;
    const char* errorMentions;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case name instead of
// the raw bytes of the struct.
void PrintTo (const BadText& c, std::ostream* os) { *os << c.name; }

class AmpModelLoaderRejects : public ::testing::TestWithParam<BadText>
{
};

// Starts from a complete valid model, so the edit to its state dictionary is the only reason for a
// refusal.
json withChange (const std::function<void (json&)>& change)
{
    auto t = randomModel (11);
    change (t["state_dict"]);
    return t;
}

// The names become test name suffixes, so they must be unique and use only letters, digits or
// underscores. Wrong outer shapes are expected to be reported as the first tensor missing. In the
// last case 1e300 is a valid JSON number and fits a double, but is far above the float maximum of
// about 3.4e38.
const BadText badTexts[] = {
    { "Empty", [] { return std::string(); }, "end of input" },
    { "NotJson", [] { return std::string ("{\"state_dict\": [1, 2"); }, "parse" },
    { "TopLevelArray", [] { return std::string ("[1, 2, 3]"); }, "rec.weight_ih_l0" },
    { "StateDictNotObject", [] { return std::string ("{\"state_dict\": 4}"); }, "rec.weight_ih_l0" },
    { "MissingKey", [] { return withChange ([] (json& sd) { sd.erase ("lin.bias"); }).dump(); }, "lin.bias" },
    { "StringInsteadOfNumber",
      [] { return withChange ([] (json& sd) { sd["rec.weight_hh_l0"][5][3] = "0.5"; }).dump(); },
      "rec.weight_hh_l0" },
    { "ScalarInsteadOfArray", [] { return withChange ([] (json& sd) { sd["lin.weight"] = 1.0; }).dump(); },
      "lin.weight" },
    { "ShortMatrix",
      [] { return withChange ([] (json& sd) { sd["rec.weight_ih_l0"].erase (79); }).dump(); },
      "rec.weight_ih_l0" },
    { "ShortRow", [] { return withChange ([] (json& sd) { sd["rec.weight_hh_l0"][79].erase (19); }).dump(); },
      "rec.weight_hh_l0" },
    { "ShortBias", [] { return withChange ([] (json& sd) { sd["rec.bias_hh_l0"].erase (0); }).dump(); },
      "rec.bias_hh_l0" },
    { "LongBias", [] { return withChange ([] (json& sd) { sd["rec.bias_ih_l0"].push_back (0.0); }).dump(); },
      "rec.bias_ih_l0" },
    { "EmptyDenseBias", [] { return withChange ([] (json& sd) { sd["lin.bias"] = json::array(); }).dump(); },
      "lin.bias" },
    { "OutOfFloatRange", [] { return withChange ([] (json& sd) { sd["lin.bias"][0] = 1.0e300; }).dump(); },
      "lin.bias" },
};

TEST_P (AmpModelLoaderRejects, WithAClearErrorAndKeepsTheLoadedWeights)
{
    KwAmpModel model;
    const auto good = randomModel (3);
    ASSERT_TRUE (load (model, good));
    const auto before = model.networks[1].lstm.weights();

    const auto text = GetParam().make();
    EXPECT_FALSE (model.loadFromJson (text.c_str()));
    EXPECT_NE (model.getLoadError().find (GetParam().errorMentions), std::string::npos) << model.getLoadError();
    EXPECT_TRUE (model.networks[1].lstm.weights() == before);
    EXPECT_TRUE (model.isLoaded());
}

INSTANTIATE_TEST_SUITE_P (Texts, AmpModelLoaderRejects, ::testing::ValuesIn (badTexts),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST (AmpModelLoader, NullTextAndLengthLimitedTextNeverReadPastTheirEnd)
{
    KwAmpModel model;
    EXPECT_FALSE (model.loadFromJson (nullptr));
    EXPECT_FALSE (model.loadFromJson (nullptr, 100));
    EXPECT_FALSE (model.isLoaded());

    // A valid text cut short by its length (no terminating zero inside the range) is a parse error.
    const auto text = randomModel (5).dump();
    // The vector holds the characters without a terminating zero, so a loader that ignored the
    // length would run off the end of the allocation. The full length must still parse, even after
    // the failed attempts.
    std::vector<char> bytes (text.begin(), text.end());
    EXPECT_FALSE (model.loadFromJson (bytes.data(), bytes.size() / 2));
    EXPECT_TRUE (model.loadFromJson (bytes.data(), bytes.size())) << model.getLoadError();
}

TEST (AmpModelShaping, ClipperCurveAndGainsMatchTheirReferenceValues)
{
    KwAmpModel model;
    EXPECT_NEAR (model.negativeGain, 1.0839269f, 1.0e-6f);
    EXPECT_NEAR (model.outputGain, 0.9605058f, 1.0e-6f);
    const auto& clipper = model.clippers[0];
    // The curve is almost linear and symmetric at 0.5, but at full scale the positive side reaches
    // further than the negative one.
    EXPECT_NEAR (clipper.transfer (1.0), 0.92723, 1.0e-5);
    EXPECT_NEAR (clipper.transfer (0.5), 0.49998, 1.0e-5);
    EXPECT_NEAR (clipper.transfer (-0.5), -0.49998, 1.0e-5);
    EXPECT_NEAR (clipper.transfer (-1.0), -0.91868, 1.0e-5);
    // The negative gain makes up for part of that difference: -1 becomes -1.0839 and clips to
    // -0.94480. Times the output gain of 0.9605058 this gives the -0.90749 expected below.
    EXPECT_NEAR (clipper.transfer (-1.0 * model.negativeGain), -0.94480, 1.0e-5);

    // A held -1 reaches -0.90749 once the clipper's steps vanish, and the 20 Hz section then pulls it back.
    model.prepare (48000.0);
    model.reset (true);
    std::vector<float> x (48, -1.0f);
    model.shape (x.data(), (int) x.size(), 0);
    EXPECT_NEAR (x[1], -0.90749f, 4.0e-3f); // less the high-pass's first steps
    // The 48 samples last 1 ms, long enough for the high-pass to move the held value more than
    // 0.05 back towards zero.
    EXPECT_LT (x[1], x[47] - 0.05f);
    std::vector<float> loud (64, 30.0f);
    model.shape (loud.data(), (int) loud.size(), 1);
    for (float v : loud)
        EXPECT_LE (std::fabs (v), 1.0f);
}

TEST (AmpModelConditioning, GainChangeRampsLinearlyOver150MsAndRestartsFromTheCurrentValue)
{
    KwAmpModel model; // zero weights: the network adds nothing, only the ramp is observed
    model.prepare (48000.0);
    model.reset (true);
    std::vector<float> block (3600, 0.0f);
    // Both pointers share one buffer, which is harmless here because the calls below process a
    // single channel.
    float* channels[2] = { block.data(), block.data() };

    model.setConditioningTarget (1.0f);
    // 150 ms at 48 kHz is 7200 samples, so this block covers half the ramp from 0 to 1.
    model.process (channels, 3600, 1);
    EXPECT_NEAR (model.ramps[0].current, 0.5f, 1.0e-4f);
    EXPECT_EQ (model.ramps[0].remaining, 3600);
    EXPECT_NEAR (model.networks[0].lstm.inputVector[1], 0.5f, 1.0e-4f);

    // A change mid-ramp is never lost and starts a new 150 ms count from 0.5.
    model.setConditioningTarget (0.0f);
    // Had the old count gone on, its last 3600 samples would end at 0 here. A new count of 7200
    // gets only halfway from 0.5, to 0.25.
    model.process (channels, 3600, 1);
    EXPECT_NEAR (model.ramps[0].current, 0.25f, 1.0e-4f);
    model.process (channels, 3600, 1);
    EXPECT_NEAR (model.ramps[0].current, 0.0f, 1.0e-6f);
    EXPECT_EQ (model.ramps[0].remaining, 0);
    // Runs past the end of the ramp: the value must stay at exactly the target, hence the
    // comparison without a tolerance.
    model.process (channels, 100, 1);
    EXPECT_EQ (model.networks[0].lstm.inputVector[1], 0.0f);

    // A reset snaps to the latest target, also one that the audio thread has not taken up yet.
    model.setConditioningTarget (0.8f);
    model.reset (false);
    EXPECT_FLOAT_EQ (model.ramps[0].current, 0.8f);
    EXPECT_FLOAT_EQ (model.ramps[1].current, 0.8f);
}

// Expected settings for one rate. The ramp length is 150 ms in samples, for example 0.15 * 44100 =
// 6615.
struct RateCase
{
    double sampleRate;
    int delay;
    float nearWeight, farWeight;
    int rampSamples;
};

// The recurrence must span one 48 kHz period. 88200 / 48000 = 1.8375 steps, so the state one step
// back gets weight 0.1625 and the one two steps back 0.8375. At 44100 the ratio is below 1 and the
// delay stays at one step.
TEST (AmpModelRate, DelayAndInterpolationWeightsFollowTheRate)
{
    for (const auto c : { RateCase { 44100.0, 1, 1.0f, 0.0f, 6615 }, { 48000.0, 1, 1.0f, 0.0f, 7200 },
                          { 88200.0, 1, 0.1625f, 0.8375f, 13230 }, { 96000.0, 2, 1.0f, 0.0f, 14400 },
                          { 192000.0, 4, 1.0f, 0.0f, 28800 } })
    {
        KwAmpModel model;
        model.prepare (c.sampleRate);
        for (const auto& n : model.networks)
        {
            EXPECT_EQ (n.lstm.delay, c.delay) << c.sampleRate;
            EXPECT_NEAR (n.lstm.nearWeight, c.nearWeight, 1.0e-5f) << c.sampleRate;
            EXPECT_NEAR (n.lstm.farWeight, c.farWeight, 1.0e-5f) << c.sampleRate;
            // One slot more than the delay, because a blend reads two neighbouring steps.
            EXPECT_EQ (n.lstm.hiddenHistory.size(), (size_t) c.delay + 1);
        }
        // The count is at its full length after prepare, although no change of target has started
        // a ramp.
        EXPECT_EQ (model.ramps[1].remaining, c.rampSamples) << c.sampleRate;
    }
}

std::vector<float> noise (unsigned seed, int n)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> u (-0.8f, 0.8f);
    std::vector<float> x ((size_t) n);
    for (auto& v : x)
        v = u (rng);
    return x;
}

TEST (AmpModelRate, At96kHzEachStepReadsTheStateOfTwoStepsBefore)
{
    // With a delay of 2 the even and the odd samples form two independent 48 kHz recurrences.
    KwAmpModel fast, even, odd;
    for (auto* m : { &fast, &even, &odd })
        ASSERT_TRUE (load (*m, randomModel (21, 1.0f)));
    fast.prepare (96000.0);
    even.prepare (48000.0);
    odd.prepare (48000.0);
    const auto x = noise (1, 200);
    for (size_t i = 0; i < x.size(); ++i)
    {
        const float y = fast.networks[0].step (x[i], 0.4f);
        auto& plain = (i % 2 == 0) ? even : odd;
        plain.networks[0].step (x[i], 0.4f);
        // fast's output at step i uses h(i - 1); plain's newest h is h(i).
        if (i >= 1)
        {
            auto& other = (i % 2 == 0) ? odd : even;
            // A step returns its input plus the dense layer's output, so subtracting the input
            // leaves the network's share. The other chain ran last at step i - 1 and therefore
            // holds the state that fast reads now.
            EXPECT_NEAR (y - x[i], other.networks[0].dense.compute (other.networks[0].lstm.hiddenState.data()), 1.0e-5f);
        }
    }
    // After an odd number of steps fast's fed-back state is the even chain's newest.
    EXPECT_TRUE (fast.networks[0].lstm.hiddenState.isApprox (even.networks[0].lstm.hiddenState, 1.0e-5f));
}

TEST (AmpModelRate, At88kHzTheStateBlendsTheNewestAndThePreviousStep)
{
    KwAmpModel model;
    ASSERT_TRUE (load (model, randomModel (22, 1.0f)));
    model.prepare (88200.0);
    auto& lstm = model.networks[0].lstm;
    const auto x = noise (2, 64);
    // Zero is the state at rest, so the first step blends its result with silence.
    KwLstmLayer::Vector previousH = KwLstmLayer::Vector::Zero(), previousC = KwLstmLayer::Vector::Zero();
    for (float v : x)
    {
        const float in[2] = { v, 0.3f };
        lstm.forward (in);
        // With a delay of 1 the newest step lies in slot 1. The explicit vector type makes copies,
        // which the next round needs as the previous step.
        const KwLstmLayer::Vector newestH = lstm.hiddenHistory[1], newestC = lstm.cellHistory[1];
        EXPECT_TRUE (lstm.hiddenState.isApprox (0.1625f * newestH + 0.8375f * previousH, 1.0e-5f));
        EXPECT_TRUE (lstm.cellState.isApprox (0.1625f * newestC + 0.8375f * previousC, 1.0e-5f));
        // The blended state is already in place behind the two inputs, ready for the next step,
        // and must be an exact copy.
        EXPECT_TRUE (lstm.inputVector.segment<20> (2) == lstm.hiddenState);
        previousH = newestH;
        previousC = newestC;
    }
    // Keeps the comparisons meaningful: a layer stuck at zero would satisfy the blend as well.
    EXPECT_GT (previousH.norm(), 0.1f);
}

TEST (AmpModelProcess, MonoBlockRunsOnlyNetworkZero)
{
    KwAmpModel model;
    ASSERT_TRUE (load (model, randomModel (23)));
    model.prepare (48000.0);
    model.setConditioningTarget (0.7f);
    model.reset (true);
    auto x = noise (3, 256);
    float* channels[1] = { x.data() };
    model.process (channels, 256, 1);
    EXPECT_GT (model.networks[0].lstm.hiddenState.norm(), 0.01f);
    // The random biases would move the state even on silent input, so exact zeros show that
    // network 1 did not take a single step.
    EXPECT_EQ (model.networks[1].lstm.hiddenState.norm(), 0.0f);
    EXPECT_EQ (model.networks[1].output, 0.0f);
    EXPECT_EQ (model.highPass[1].state[0], 0.0f);
}

TEST (AmpModelProcess, OutputIsShapingThenNetworkThenHighPass)
{
    KwAmpModel model, reference;
    for (auto* m : { &model, &reference })
    {
        ASSERT_TRUE (load (*m, randomModel (24)));
        m->prepare (48000.0);
        m->setConditioningTarget (0.25f);
        // The reset puts the ramp at 0.25 at once, so the hand-written chain below can use a
        // constant conditioning value for all 512 samples.
        m->reset (true);
    }
    auto x = noise (4, 512);
    auto expected = x;
    float* channels[1] = { x.data() };
    model.process (channels, 512, 1);

    reference.shape (expected.data(), 512, 0);
    for (auto& v : expected)
        v = reference.networks[0].step (v, 0.25f);
    reference.highPass[0].process (expected.data(), 512);
    for (size_t i = 0; i < x.size(); ++i)
        ASSERT_FLOAT_EQ (x[i], expected[i]) << i;
    // Guards against a match between two silent signals.
    EXPECT_GT (testutil::rms (x), 0.05);
}
} // namespace
