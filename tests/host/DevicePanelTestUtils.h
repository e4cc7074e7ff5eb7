#pragma once

// What the device panel tests do to its lists and combos: click a row's tick box, read a combo's items.

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace testutil
{
// A single click at (x, 5) in `component`; x = 2 lies on a list row's tick box.
inline juce::MouseEvent clickAt (juce::Component& component, float x = 2.0f)
{
    const juce::Point<float> position (x, 5.0f);
    const auto now = juce::Time::getCurrentTime();
    return { juce::Desktop::getInstance().getMainMouseSource(),
             position,
             {},
             juce::MouseInputSource::defaultPressure,
             juce::MouseInputSource::defaultOrientation,
             juce::MouseInputSource::defaultRotation,
             juce::MouseInputSource::defaultTiltX,
             juce::MouseInputSource::defaultTiltY,
             &component,
             &component,
             now,
             position,
             now,
             1,
             false };
}

inline std::vector<int> itemIds (juce::ComboBox& combo)
{
    std::vector<int> ids;
    for (int i = 0; i < combo.getNumItems(); ++i)
        ids.push_back (combo.getItemId (i));
    return ids;
}

inline juce::StringArray itemTexts (juce::ComboBox& combo)
{
    juce::StringArray texts;
    for (int i = 0; i < combo.getNumItems(); ++i)
        texts.add (combo.getItemText (i));
    return texts;
}
} // namespace testutil
