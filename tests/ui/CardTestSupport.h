#pragma once

// A processor for card tests, with parameter access in real units and a way to change a parameter from another
// thread, as a host's automation or the audio thread's stage commands do.

#include "engine/KwPluginAudioProcessor.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

#include <thread>

namespace cardtest
{
struct ProcessorFixture : public ::testing::Test
{
    KwPluginAudioProcessor processor;

    float raw (const juce::String& id) { return processor.apvts.getRawParameterValue (id)->load(); }

    void setParameter (const juce::String& id, float value)
    {
        auto* p = processor.apvts.getParameter (id);
        p->setValueNotifyingHost (p->convertTo0to1 (value));
    }

    void setParameterFromAnotherThread (const juce::String& id, float value)
    {
        std::thread ([this, id, value] { setParameter (id, value); }).join();
    }
};
} // namespace cardtest
