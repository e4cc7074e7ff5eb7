#pragma once

// An editor on its own processor, kept off the screen, with a display of a known size, and image helpers for the
// snapshot tests.

#include "support/MessageLoop.h"
#include "ui/KwPluginAudioProcessorEditor.h"

#include <gtest/gtest.h>

#include <memory>

namespace uitest
{
// Usable display height for the editor's height watch; tall enough for the largest editor unless a test says so.
class ScopedDisplay
{
public:
    explicit ScopedDisplay (int usableHeight = 1600)
        : previous (KwPluginAudioProcessorEditor::usableDisplayArea)
    {
        KwPluginAudioProcessorEditor::usableDisplayArea = [usableHeight] (juce::Rectangle<int>) {
            return juce::Rectangle<int> (0, 0, 2560, usableHeight);
        };
    }
    ~ScopedDisplay() { KwPluginAudioProcessorEditor::usableDisplayArea = previous; }

private:
    std::function<juce::Rectangle<int> (juce::Rectangle<int>)> previous;
};

// Every UI test draws with the editor's default typeface from the start: the software renderer caches glyphs by
// font name, so text drawn earlier in the system's typeface of the same name would otherwise show in later images.
struct DefaultLookAndFeel : public ::testing::Environment
{
    void SetUp() override { KwPluginAudioProcessorEditor::setUpDefaultLookAndFeel(); }
};
inline ::testing::Environment* const defaultLookAndFeel = ::testing::AddGlobalTestEnvironment (new DefaultLookAndFeel);

struct EditorFixture : public ::testing::Test
{
    ScopedDisplay display;
    KwPluginAudioProcessor processor;
    std::unique_ptr<KwPluginAudioProcessorEditor> editor;

    void openEditor() { editor = std::make_unique<KwPluginAudioProcessorEditor> (processor); }

    void setParameter (const juce::String& id, float value)
    {
        auto* p = processor.apvts.getParameter (id);
        p->setValueNotifyingHost (p->convertTo0to1 (value));
    }
    float raw (const juce::String& id) { return processor.apvts.getRawParameterValue (id)->load(); }
};

inline juce::Image snapshot (juce::Component& c)
{
    return c.createComponentSnapshot (c.getLocalBounds(), true, 1.0f);
}

inline bool writePng (const juce::Image& image, const juce::File& file)
{
    file.deleteFile();
    juce::FileOutputStream out (file);
    return out.openedOk() && juce::PNGImageFormat().writeImageToStream (image, out);
}

// Largest difference of any colour channel between two images of the same size, and how many pixels differ by
// more than `tolerance`.
struct ImageDifference
{
    int largest = 0;
    int pixelsOver = 0;
};

inline ImageDifference compareImages (const juce::Image& a, const juce::Image& b, int tolerance)
{
    ImageDifference d;
    const juce::Image::BitmapData da (a, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData db (b, juce::Image::BitmapData::readOnly);
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
        {
            const auto pa = da.getPixelColour (x, y), pb = db.getPixelColour (x, y);
            const int diff = juce::jmax (std::abs (pa.getRed() - pb.getRed()), std::abs (pa.getGreen() - pb.getGreen()),
                                         std::abs (pa.getBlue() - pb.getBlue()),
                                         std::abs (pa.getAlpha() - pb.getAlpha()));
            d.largest = juce::jmax (d.largest, diff);
            d.pixelsOver += diff > tolerance ? 1 : 0;
        }
    return d;
}
} // namespace uitest
