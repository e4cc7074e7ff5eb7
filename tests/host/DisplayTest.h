#pragma once

// For tests that open real windows (run under Xvfb). Xvfb has no window manager, so some of the atoms the framework
// sets on a window do not exist; the framework's standalone application ignores such X errors, but in a test
// process Xlib's default handler would end the process. The test installs a handler that ignores them, as the
// application does.

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <X11/Xlib.h>

namespace testutil
{
inline int ignoreXError (::Display*, XErrorEvent*)
{
    return 0;
}

inline void ignoreXErrors()
{
    XSetErrorHandler (ignoreXError);
}

class DisplayTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (juce::Desktop::getInstance().isHeadless())
            GTEST_SKIP() << "no display";
        ignoreXErrors();
    }
};
} // namespace testutil
