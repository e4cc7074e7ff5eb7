/*
 * Corrects the sound of a headphone with a series of filter bands set from a table of profiles.
 * Selecting a model only queues its index; prepare or the next process call collects it, copies
 * the settings into the bands and redesigns them, so the filters change between blocks and not
 * within one. The profile list is filled at construction and then only read.
 */
#include "engine/dsp/KwHeadphoneCorrection.h"

HeadphoneProfile::HeadphoneProfile (const juce::String& brandName, const juce::String& modelName,
                                    const std::array<HeadphoneBand, numHeadphoneBands>& bandList)
    : brand (brandName), model (modelName)
{
    for (size_t k = 0; k < bandList.size(); ++k)
    {
        freq[k] = bandList[k].freq;
        q[k] = bandList[k].q;
        gainDb[k] = bandList[k].gainDb;
    }
}

namespace
{
std::vector<HeadphoneProfile> makeProfiles()
{
    std::vector<HeadphoneProfile> result;
    result.reserve (headphoneProfileTable.size());
    for (const auto& entry : headphoneProfileTable)
        result.emplace_back (entry.brand, entry.model, entry.bands);
    return result;
}

// Band 0 shapes the bass, band 9 the treble, the eight between are peaks.
FilterType kindOfBand (size_t k) noexcept
{
    if (k == 0)
        return lowShelf;
    if (k == numHeadphoneBands - 1)
        return highShelf;
    return peak;
}
} // namespace

KwHeadphoneCorrection::KwHeadphoneCorrection() : profiles (makeProfiles())
{
    selectModel (0);
}

// Index 0 is the off position, and an index outside the list lands there too. Switching off leaves
// the bands and a queued profile as they are.
void KwHeadphoneCorrection::selectModel (int index)
{
    if (index <= 0 || index >= (int) profiles.size())
    {
        selectedIndex = 0;
        enabled = false;
        return;
    }
    // The profile is published before the switch, so a block that sees the correction on also sees its profile.
    pendingProfile = index;
    selectedIndex = index;
    enabled = true;
}

void KwHeadphoneCorrection::selectModelByName (const juce::String& name)
{
    for (size_t i = 0; i < profiles.size(); ++i)
    {
        if (profiles[i].model == name)
        {
            selectModel ((int) i);
            return;
        }
    }
    selectModel (0);
}

juce::String KwHeadphoneCorrection::getCurrentModelName() const
{
    // Entry 0 is read while the correction is off, so the profile table must not be empty.
    return profiles[(size_t) selectedIndex.load()].model;
}

void KwHeadphoneCorrection::setBandsFrom (const HeadphoneProfile& profile) noexcept
{
    for (size_t k = 0; k < bands.size(); ++k)
    {
        auto& band = bands[k];
        band.type = kindOfBand (k);
        band.frequency = profile.freq[k];
        band.q = profile.q[k];
        band.gainDb = profile.gainDb[k];
    }
}

bool KwHeadphoneCorrection::takePendingProfile() noexcept
{
    // The exchange reads and clears the queue in one step, so a selection is loaded once, and of
    // two made between blocks just the later one counts.
    const int index = pendingProfile.exchange (noPendingProfile);
    if (index <= 0 || index >= (int) profiles.size())
        return false;
    setBandsFrom (profiles[(size_t) index]);
    return true;
}

void KwHeadphoneCorrection::designBands() noexcept
{
    for (auto& band : bands)
        band.design();
}

void KwHeadphoneCorrection::prepare (double sampleRate)
{
    // Radians per sample for one hertz: about 0.000131 at 48000 Hz, which puts 1000 Hz at 0.131.
    const auto w = (float) (2.0 * juce::MathConstants<double>::pi / sampleRate);
    for (auto& band : bands)
        band.w = w;
    // The result is ignored because a new sample rate calls for a new design either way.
    takePendingProfile();
    // Bands never given a profile keep the filter record's default settings (a 5 Hz high-pass).
    designBands();
}

void KwHeadphoneCorrection::reset() noexcept
{
    for (auto& band : bands)
        band.reset();
}

void KwHeadphoneCorrection::process (juce::dsp::AudioBlock<float>& block) noexcept
{
    if (takePendingProfile())
        designBands();
    const int n = (int) block.getNumSamples();
    if (block.getNumChannels() >= 2)
    {
        // The bands run in series and in place, each over the whole block before the next;
        // channels past the second are left alone.
        for (auto& band : bands)
            band.processTwoChannels (block.getChannelPointer (0), block.getChannelPointer (1), n);
    }
    else if (block.getNumChannels() == 1)
    {
        for (auto& band : bands)
            band.process (block.getChannelPointer (0), n);
    }
}
