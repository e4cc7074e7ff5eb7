#pragma once

#include <juce_core/juce_core.h>

// Sorts files by full path ignoring letter case; paths that differ only in case are ordered exactly, so the order
// never depends on the folder listing's.
inline void sortByPathIgnoringCase (juce::Array<juce::File>& files)
{
    struct Order
    {
        static int compareElements (const juce::File& a, const juce::File& b)
        {
            const auto c = a.getFullPathName().compareIgnoreCase (b.getFullPathName());
            return c != 0 ? c : a.getFullPathName().compare (b.getFullPathName());
        }
    } order;
    files.sort (order);
}
