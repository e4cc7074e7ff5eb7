// One full repaint of the editor at its default size per page, and one repaint of the four level meters, in the
// software renderer into an image: the work the message thread does for a page change and for every display
// refresh.

#include "ui/KwPluginAudioProcessorEditor.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace
{
struct EditorOnPage
{
    std::unique_ptr<KwPluginAudioProcessor> processor = std::make_unique<KwPluginAudioProcessor>();
    std::unique_ptr<KwPluginAudioProcessorEditor> editor;

    explicit EditorOnPage (int page)
    {
        auto* fxVisible = processor->apvts.getParameter ("fxVisible");
        fxVisible->setValueNotifyingHost (fxVisible->convertTo0to1 ((float) page));
        processor->currentPage = page;
        for (const char* id : { "isAmpOn", "isGateOn", "isCompOn", "isChorusOn", "isReverbOn" })
            processor->apvts.getParameter (id)->setValueNotifyingHost (1.0f);
        for (size_t i = 0; i < processor->meters.levels.size(); ++i)
            processor->meters.levels[i] = 0.2f;
        editor = std::make_unique<KwPluginAudioProcessorEditor> (*processor);
        editor->setSize (910, 700);
    }
};

void BM_EditorFullRepaint (benchmark::State& state)
{
    EditorOnPage fixture ((int) state.range (0));
    juce::Image image (juce::Image::ARGB, 910, 700, true, juce::SoftwareImageType());
    for (auto _ : state)
    {
        juce::Graphics g (image);
        fixture.editor->paintEntireComponent (g, true);
        benchmark::ClobberMemory();
    }
    state.SetLabel (juce::StringArray { "Tuner", "Home", "Mod", "Echo" }[(int) state.range (0)].toStdString());
}
BENCHMARK (BM_EditorFullRepaint)->DenseRange (0, 3)->Unit (benchmark::kMillisecond);

void BM_FourMeters (benchmark::State& state)
{
    EditorOnPage fixture (1);
    auto& bar = fixture.editor->getBottomBar();
    juce::Image image (juce::Image::ARGB, 910, 122, true, juce::SoftwareImageType());
    for (auto _ : state)
    {
        juce::Graphics g (image);
        for (int i = 0; i < 4; ++i)
        {
            auto& meter = bar.getMeter (i);
            const juce::Graphics::ScopedSaveState saved (g);
            g.setOrigin (meter.getPosition());
            meter.paintEntireComponent (g, true);
        }
        benchmark::ClobberMemory();
    }
}
BENCHMARK (BM_FourMeters)->Unit (benchmark::kMillisecond);
} // namespace
