#pragma once

// Ten-band headphone equaliser: a cascade of a low shelf (band 0), eight peaks (bands 1 to 8) and a high shelf
// (band 9), second-order sections designed from the selected profile. Index 0 ("FLAT") switches it off.
//
// A selection made on the message thread is only recorded there; the audio thread designs all ten bands at the start
// of its next block (or preparation), so a block never runs a mixture of two profiles and the coefficients have one
// writer.

#include "engine/dsp/HeadphoneProfiles.h"
#include "engine/dsp/KwBiquad.h"

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <atomic>
#include <vector>

class KwHeadphoneCorrection
{
public:
    KwHeadphoneCorrection();

    // Message thread. Index 1 to 32 selects and enables that profile; 0, or any index outside the table, switches
    // the correction off and leaves the band coefficients as they were.
    void selectModel (int index);
    // The first profile whose model text equals `name` exactly (case-sensitive; the brand is not compared); no
    // match switches the correction off.
    void selectModelByName (const juce::String& name);
    juce::String getCurrentModelName() const;
    int getSelectedIndex() const noexcept { return selectedIndex; }
    // Every profile, each brand's entries together.
    const std::vector<HeadphoneProfile>& getProfiles() const noexcept { return profiles; }
    bool isEnabled() const noexcept { return enabled; }

    // Audio thread.
    void prepare (double sampleRate);
    void reset() noexcept;
    // Bands 0 to 9 in order over the block's one or two channels (each channel with its own state).
    void process (juce::dsp::AudioBlock<float>& block) noexcept;

    // The ten sections as the audio thread runs them.
    const std::array<KwBiquad, numHeadphoneBands>& getBands() const noexcept { return bands; }

    const std::vector<HeadphoneProfile> profiles;

private:
    // Sets the bands from the profile still to be designed, if there is one.
    bool takePendingProfile() noexcept;
    void setBandsFrom (const HeadphoneProfile& profile) noexcept;
    void designBands() noexcept;

    std::array<KwBiquad, numHeadphoneBands> bands;
    std::atomic<bool> enabled { false };
    std::atomic<int> selectedIndex { 0 };
    // Profile the audio thread still has to design, or noPendingProfile.
    static constexpr int noPendingProfile = -1;
    std::atomic<int> pendingProfile { noPendingProfile };
};
