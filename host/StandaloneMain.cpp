// The program's entry point. Only the standalone target compiles this file: the macro expands to main(), which in
// a test binary would replace the test runner's.

#include "host/CustomStandaloneFilterApp.h"

START_JUCE_APPLICATION (juce::CustomStandaloneFilterApp)
