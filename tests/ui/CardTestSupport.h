#pragma once

// The editor fixture's processor, with a way to change a parameter from another thread, as a host's automation
// does.

#include "UiTestSupport.h"

#include <thread>

namespace cardtest
{
struct ProcessorFixture : public uitest::EditorFixture
{
    void setParameterFromAnotherThread (const juce::String& id, float value)
    {
        std::thread ([this, id, value] { setParameter (id, value); }).join();
    }
};
} // namespace cardtest
