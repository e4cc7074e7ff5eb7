#pragma once

// The headphone correction table: per model, ten bands of (centre or corner frequency in Hz, q, gain in dB).
// Band 0 is a low shelf, bands 1 to 8 are peaks, band 9 is a high shelf; entry 0 ("FLAT") is never applied.
// Entries 3 to 32 are the AutoEq project's parametric corrections (MIT licence, HeadphoneProfiles-LICENSE-AutoEq.txt).

#include <juce_core/juce_core.h>

#include <array>

constexpr int numHeadphoneBands = 10;
constexpr int numHeadphoneProfiles = 33;

struct HeadphoneBand
{
    float freq, q, gainDb;
};

struct HeadphoneProfileData
{
    const char* brand;
    const char* model;
    std::array<HeadphoneBand, numHeadphoneBands> bands;
};

// Generated from the measurement files (engine/dsp/HeadphoneProfiles.cpp); entries of one brand are consecutive.
extern const std::array<HeadphoneProfileData, numHeadphoneProfiles> headphoneProfileTable;

struct HeadphoneProfile
{
    HeadphoneProfile (const juce::String& brandName, const juce::String& modelName,
                      const std::array<HeadphoneBand, numHeadphoneBands>& bands);

    juce::String brand, model;
    std::array<float, numHeadphoneBands> freq {}, q {}, gainDb {};
};
