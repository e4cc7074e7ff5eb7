#pragma once

#include <juce_core/juce_core.h>

// The user manual ships inside the program (one HTML page and its pictures) and is written out beside the data
// folders, so the preset bar's "User Manual" button can open it in a browser without any network.
namespace usermanual
{
// The folder the manual is written to: the data folder's child "Manual".
juce::File folder (const juce::File& dataFolder);
// The manual's page in that folder.
juce::File page (const juce::File& dataFolder);
// Writes every embedded manual file whose copy is missing or differs (a first start, or a program of another
// version); files already equal are left untouched. False when a file could not be written.
bool install (const juce::File& dataFolder);
} // namespace usermanual
