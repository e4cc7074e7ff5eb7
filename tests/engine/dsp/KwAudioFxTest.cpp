/*
 * Checks the effect units both through the common KwAudioFx interface and through a few concrete
 * types. The units() table pairs a factory with the log lines its constructor must write, and the
 * first three tests loop over it, so a new row is picked up by all three. LogCapture redirects the
 * console log to a temporary file and has to exist before the call whose lines are wanted. The
 * later tests pin the JSON from describe(), with a made-up unit for further control kinds, and the
 * category and kind texts.
 */
#include "engine/ConsoleLog.h"
#include "engine/dsp/KwChorus.h"
#include "engine/dsp/KwComp.h"
#include "engine/dsp/KwLimiter.h"
#include "engine/dsp/KwPhaser.h"
#include "engine/dsp/KwPlateReverb.h"
#include "support/AudioTestUtils.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace
{
using Fx = KwAudioFx<float>;

// Log lines written while it lives, without their timestamp prefix.
struct LogCapture
{
    // This initialiser runs before the constructor body, so the file is already open when
    // setOutput receives it.
    std::FILE* file = std::tmpfile();
    LogCapture() { consolelog::setOutput (file); }
    ~LogCapture()
    {
        // The default output comes back before the file closes, or the log would be left with a
        // closed stream.
        consolelog::restoreDefaults();
        std::fclose (file);
    }

    // Reads from the start of the file, so a second call returns the earlier lines again along
    // with any newer ones.
    std::vector<std::string> messages()
    {
        std::fflush (file);
        std::rewind (file);
        std::vector<std::string> lines;
        // fgets stores at most 1023 characters and a terminator, so a longer line would come back
        // as several entries.
        char line[1024];
        while (std::fgets (line, sizeof (line), file) != nullptr)
        {
            std::string s (line);
            const auto arrow = s.find ("--> ");
            // The marker is four characters long: in "x --> Hi" it is found at 2, and the message
            // starts at 6. A line without the marker is kept whole.
            s = arrow == std::string::npos ? s : s.substr (arrow + 4);
            // Drop the colour reset and the newline after the message.
            while (! s.empty() && (s.back() == '\n' || s.back() == '\r'))
                s.pop_back();
            // The search runs after the prefix is cut, so an escape sequence ahead of the arrow
            // cannot be taken for the one that ends the message.
            const auto escape = s.find ('\x1b');
            lines.push_back (escape == std::string::npos ? s : s.substr (0, escape));
        }
        return lines;
    }
};

struct UnitCase
{
    const char* label;
    // A factory rather than an instance, so each test decides when the constructor runs and its
    // log lines appear.
    std::function<std::unique_ptr<Fx>()> make;
    // One line per control, in the order of declaration; its length also serves as the expected
    // number of controls.
    std::vector<std::string> constructionLog;
};

std::vector<UnitCase> units()
{
    return {
        { "compressor", [] { return std::make_unique<KwComp<float>>(); },
          { "Setting Simple Compressor Enable: 1", "Setting Simple Compressor Threshold: 0.60" } },
        { "limiter", [] { return std::make_unique<KwLimiter<float>>(); },
          { "Setting Limiter Enable: 1", "Setting Limiter Threshold: -0.20" } },
        { "phaser", [] { return std::make_unique<KwPhaser<float>>(); },
          { "Setting Phaser Enable: 1", "Setting Phaser Level: 0.80", "Setting Phaser Rate: 0.50",
            "Setting Phaser Depth: 0.50", "Setting Phaser Stereo: 1" } },
        { "chorus", [] { return std::make_unique<KwChorus<float>>(); },
          { "Setting Chorus Enable: 1", "Setting Chorus Level: 0.80", "Setting Chorus Rate: 0.30",
            "Setting Chorus Depth: 0.30", "Setting Chorus Stereo: 1" } },
        { "plate reverb", [] { return std::make_unique<KwPlateReverb<float>>(); },
          { "Setting Simple Plate Enable: 1", "Setting Simple Plate Level: 0.25" } },
    };
}

TEST (KwAudioFx, ConstructionAppliesAndLogsEveryDeclaredDefaultInOrder)
{
    for (const auto& u : units())
    {
        // Created before the unit so that the constructor's lines are caught. Locals are destroyed
        // in reverse order, so the unit is gone before the log output is restored.
        LogCapture log;
        auto fx = u.make();
        EXPECT_TRUE (fx->enabled.load()) << u.label;
        EXPECT_EQ (log.messages(), u.constructionLog) << u.label;
        // An ASSERT, because front() below needs a list that is not empty.
        ASSERT_EQ (fx->controls.size(), u.constructionLog.size()) << u.label;
        EXPECT_EQ (fx->controls.front().id, "enable");
    }
}

TEST (KwAudioFx, UnknownIdentifiersChangeAndLogNothing)
{
    for (const auto& u : units())
    {
        auto fx = u.make();
        const auto before = fx->describe();
        // Capture starts after construction, so the default lines do not count and anything found
        // comes from the calls below.
        LogCapture log;
        // Identifiers are case-sensitive: "Enable" and "LEVEL" differ only in case from ones that
        // units declare.
        fx->applySetting ("Enable", false);
        fx->applySetting ("LEVEL", 0.1f);
        fx->applySetting ("", 0.1f);
        EXPECT_TRUE (log.messages().empty()) << u.label;
        EXPECT_TRUE (fx->enabled.load()) << u.label;
        EXPECT_EQ (fx->describe(), before) << u.label;
    }
}

TEST (KwAudioFx, DisabledUnitsLeaveTheSignalUntouched)
{
    for (const auto& u : units())
    {
        auto fx = u.make();
        fx->applySetting ("enable", false);
        EXPECT_FALSE (fx->enabled.load());
        auto left = testutil::sine (440.0, 48000.0, 4096, 0.9f);
        // A different tone in each channel makes swapped channels show up, which equal signals
        // would hide.
        auto right = testutil::sine (660.0, 48000.0, 4096, 0.9f);
        const auto l0 = left, r0 = right;
        float* channels[] = { left.data(), right.data() };
        fx->process (channels, 4096, 2);
        // Vector equality is exact, so even a rounding difference in one sample fails.
        EXPECT_EQ (left, l0) << u.label;
        EXPECT_EQ (right, r0) << u.label;
    }
}

TEST (KwAudioFx, ControlsTargetTheUnitsLiveValues)
{
    KwPhaser<float> phaser;
    // The kind decides which target pointer is used; the casts to void* give both branches one
    // type.
    for (const auto& c : phaser.controls)
        EXPECT_NE (c.kind == fxToggle ? (void*) c.boolTarget : (void*) c.floatTarget, nullptr) << c.id;
    phaser.applySetting ("depth", 0.25f);
    phaser.applySetting ("stereo", false);
    // Controls sit in declaration order (enable, level, rate, depth, stereo), so 3 is depth and 4
    // is stereo. 0.25 is exact in binary, so plain equality works.
    EXPECT_EQ (phaser.controls[3].floatTarget->load(), 0.25f);
    EXPECT_FLOAT_EQ (phaser.sweepHz, 350.0f);
    EXPECT_FALSE (phaser.controls[4].boolTarget->load());
    EXPECT_FALSE (phaser.isStereo());
    EXPECT_TRUE (KwPlateReverb<float>().isStereo());
    EXPECT_FALSE (KwComp<float>().isStereo());
}

TEST (KwAudioFx, WrongJsonTypeRaisesTheLibrarysTypeError)
{
    // Text for a knob, a number for a toggle and text for a toggle: the exception must reach the
    // caller, not be swallowed or converted.
    KwChorus<float> chorus;
    EXPECT_THROW (chorus.applySetting ("level", "loud"), nlohmann::json::type_error);
    EXPECT_THROW (chorus.applySetting ("stereo", 0.5f), nlohmann::json::type_error);
    EXPECT_THROW (chorus.applySetting ("enable", "on"), nlohmann::json::type_error);
}

TEST (KwAudioFx, LimiterDescriptionIsCompactOrderedJson)
{
    KwLimiter<float> limiter;
    // Member order and spacing count, as the whole text is compared. The default has so many
    // digits because the float nearest -0.2 is written with double precision.
    EXPECT_EQ (limiter.describe(),
               R"({"id":"lim","name":"Limiter","nameShort":"LIM","type":"Comp","vendor":"KWEL",)"
               R"("description":"Peak limiter: holds the signal below the threshold, with fixed attack and release",)"
               R"("layout":"standard","controls":[{"id":"enable","label":"Enable","type":"toggle","default":true},)"
               R"({"id":"th","label":"Threshold","type":"knob","default":-0.20000000298023224,"min":-30.0,"max":0.0,)"
               R"("unit":"dB"}]})");
}

TEST (KwAudioFx, DescriptionsWriteUtf8AndEveryControl)
{
    KwPlateReverb<float> reverb;
    const auto text = reverb.describe();
    // With a start position of 0, rfind can match only at the beginning, which makes this a prefix
    // test.
    EXPECT_EQ (text.rfind (R"({"id":"plt","name":"Simple Plate","nameShort":"PLATE","type":"Reverb","vendor":"KWEL",)", 0),
               0u);
    EXPECT_NE (text.find ("plate reverb \xe2\x80\x94 a dense"), std::string::npos); // not escaped as \u2014
    EXPECT_NE (text.find (R"({"id":"level","label":"Level","type":"knob","default":0.25,"min":0.0,"max":1.0,"unit":""})"),
               std::string::npos);

    KwChorus<float> chorus;
    const auto doc = nlohmann::ordered_json::parse (chorus.describe());
    std::vector<std::string> ids;
    for (const auto& c : doc["controls"])
        ids.push_back (c["id"]);
    EXPECT_EQ (ids, (std::vector<std::string> { "enable", "level", "rate", "depth", "stereo" }));
    EXPECT_EQ (doc["controls"][4]["type"], "toggle");
    // A toggle carries id, label, type and default, without a knob's min, max and unit.
    EXPECT_EQ (doc["controls"][4].size(), 4u);
    EXPECT_EQ (doc["type"], "Mod");
}

// A unit that declares the kinds no real unit builds, to pin their description members.
struct AllKinds : KwAudioFx<float>
{
    // The controls added below keep this member's address, so the object must stay in place while
    // they are in use.
    KwRelaxed<float> knob;
    KwRelaxed<bool> flag;
    AllKinds()
    {
        // Returns a reference so that the caller can fill in members particular to a kind. Finish
        // with it before the next add, since growing the container may move its elements.
        auto add = [this] (const char* controlId, int32_t kind) -> KwFxControl& {
            auto& c = controls.emplace_back (controlId, controlId, 0.0f, 1.0f, 0.5f, &knob, "ms");
            c.kind = kind;
            return c;
        };
        add ("large", fxKnobLarge);
        add ("select", fxSelector).options = { "a", "b" };
        // With z ahead of a, a JSON type that sorts its keys would swap them and fail the expected
        // dump.
        add ("cat", fxCatalog).catalog = FxJson::parse (R"({"z":1,"a":2})");
        auto& matrix = add ("grid", fxMatrixFloat);
        matrix.rows = 2;
        matrix.cols = 3;
        // Neither kind 42 nor type 99 has a text, so both must be written as empty strings.
        add ("odd", 42);
        type = 99;
    }
};

TEST (KwAudioFx, EveryControlKindWritesItsOwnMembers)
{
    AllKinds fx;
    const auto doc = nlohmann::ordered_json::parse (fx.describe());
    EXPECT_EQ (doc["type"], "");
    // Index 0 belongs to a control that exists before the constructor body runs, so the added ones
    // start at 1.
    const auto& c = doc["controls"];
    EXPECT_EQ (c[1].dump(), R"({"id":"large","label":"large","type":"knob_l","default":0.5,"min":0.0,"max":1.0,"unit":"ms"})");
    EXPECT_EQ (c[2].dump(), R"({"id":"select","label":"select","type":"selector","default":0.5,"options":["a","b"]})");
    EXPECT_EQ (c[3].dump(), R"({"id":"cat","label":"cat","type":"catalog","default":0.5,"catalog":{"z":1,"a":2}})");
    EXPECT_EQ (c[4].dump(),
               R"({"id":"grid","label":"grid","type":"matrix_f","default":0.5,"rows":2,"cols":3,"min":0.0,"max":1.0,"unit":"ms"})");
    EXPECT_EQ (c[5].dump(), R"({"id":"odd","label":"odd","type":"","default":0.5})");
}

TEST (KwAudioFx, CategoryAndKindTexts)
{
    // The array position is the number passed in, so reordering the underlying values breaks this
    // test.
    const char* types[] = { "Amp", "Cab", "Drive", "Comp", "EQ", "Mod", "Delay", "Reverb", "Misc" };
    for (int i = 0; i < 9; ++i)
        EXPECT_STREQ (fxTypeText (i), types[i]);
    const char* kinds[] = { "toggle", "knob", "knob_l", "selector", "slider_v", "catalog", "file", "matrix_b", "matrix_f" };
    for (int i = 0; i < 9; ++i)
        EXPECT_STREQ (fxControlKindText (i), kinds[i]);
    // -1 and 9 lie just outside the valid range of 0 to 8. EXPECT_STREQ tells a null pointer from
    // an empty string, so the result must be a real, empty text.
    for (int outside : { -1, 9, 1000 })
    {
        EXPECT_STREQ (fxTypeText (outside), "");
        EXPECT_STREQ (fxControlKindText (outside), "");
    }
}
} // namespace
