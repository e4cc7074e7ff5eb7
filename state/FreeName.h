#pragma once

#include <juce_core/juce_core.h>

// `base` as it is, or with "_1", then "_2" and so on appended (each to the last), until `taken` refuses it no more:
// the name an imported copy gets so that it lands on no other file.
template <typename Taken>
juce::String freeName (juce::String base, Taken&& taken)
{
    for (int n = 1; taken (base); ++n)
        base << "_" << n;
    return base;
}
