#include "ui/MeterComponent.h"

#include "ui/UiConstants.h"

#include <cmath>

MeterComponent::MeterComponent (KwPluginAudioProcessor& p, int index, bool isColoured)
    : processor (p), meterIndex (index), coloured (isColoured),
      // The high-resolution counter does not wrap, so a hold time never lands on the far side of a wrap.
      clock ([] { return (juce::int64) juce::Time::getMillisecondCounterHiRes(); })
{
    setOpaque (true);
}

float MeterComponent::displayedDecibels (float level) noexcept
{
    // Written so that NaN takes the floor too; an infinite level is full scale.
    const float floored = level > 0.00001f ? level : 0.00001f;
    return juce::jlimit (-40.0f, 0.0f, 20.0f * std::log10 (floored));
}

void MeterComponent::mouseDown (const juce::MouseEvent&) { clipHoldUntil = 0; }

void MeterComponent::paint (juce::Graphics& g)
{
    const int W = getWidth(), H = getHeight();
    g.fillAll (UiPalette::dark);

    const float dB = displayedDecibels (processor.getMeterLevel (meterIndex));
    const int bar = (int) ((1.0f - std::abs (dB / -40.0f)) * (float) W);

    if (coloured)
    {
        g.setColour (UiPalette::blue);
        g.fillRect (0, 0, bar, H);
        const float alpha = dB > -10.0f ? 1.0f : juce::jlimit (0.0f, 1.0f, (dB + 40.0f) * 0.9f / 30.0f);
        g.setColour (UiPalette::green.withAlpha (alpha));
    }
    else
    {
        g.setColour (UiPalette::green);
    }
    g.fillRect (0, 0, bar, H);

    const auto now = clock();
    if (dB == 0.0f)
        clipHoldUntil = now + clipHoldMs;
    if (now < clipHoldUntil)
    {
        const int marker = (int) (0.034f * (float) W);
        g.setColour (UiPalette::accent);
        g.fillRect (W - marker, 0, marker, H);
    }
}
