#pragma once

#include "engine/KwPluginAudioProcessor.h"
#include "ui/AmpComponent.h"
#include "ui/BottomBarComponent.h"
#include "ui/CabComponent.h"
#include "ui/ChorusComponent.h"
#include "ui/CompComponent.h"
#include "ui/DelayComponent.h"
#include "ui/DynControlComponent.h"
#include "ui/IOSettingsComponent.h"
#include "ui/KwLookAndFeel.h"
#include "ui/OverdriveComponent.h"
#include "ui/PhaserComponent.h"
#include "ui/ReverbComponent.h"
#include "ui/StageModeComponent.h"
#include "ui/TopBarComponent.h"
#include "ui/TunerComponent.h"
#include "ui/UiConstants.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <functional>

// Where every panel, plate and tab of the editor goes at a given size, from fixed factors of the editor's width
// and height (products in single precision, every conversion to int truncating). Each panel has its own
// rectangle; the cards of all four pages are given, the editor places those of the current page.
struct EditorLayout
{
    float margin = 30.0f; // outer margin and plate corner size

    juce::Rectangle<int> ioSettingsOverlay;
    juce::Rectangle<int> topBar;
    juce::Rectangle<int> ampPanel;
    juce::Rectangle<int> leftPanelArea, rightPanelArea;             // the plates under the two channels
    juce::Rectangle<float> channelPlinthArea, powerPlinthArea;      // the round plinths under the two switches
    juce::Rectangle<int> compCard, overdriveCard, cabCard;          // page Home
    juce::Rectangle<int> chorusCard, phaserCard;                    // page Mod
    juce::Rectangle<int> delayCard, reverbCard;                     // page Echo
    juce::Rectangle<int> tunerPage;                                 // page Tuner
    juce::Rectangle<int> bottomBar;
    std::array<juce::Rectangle<int>, 4> tabAreas;                   // in EditorPage order, inside the bottom bar
    juce::Rectangle<int> stageModeOverlay, dynControlOverlay;       // over the preset bar and the amplifier

    static EditorLayout compute (int width, int height);
};

// The processor's editor and the root of the interface: owns the panels, lays them out in proportion to its size,
// paints the plates, shadows, plinths and page tabs beneath them, switches pages through "fxVisible", keeps its
// height on the screen and hands its size back to the processor when it closes.
class KwPluginAudioProcessorEditor : public juce::AudioProcessorEditor,
                                     private juce::Timer,
                                     private juce::Slider::Listener,
                                     private juce::Button::Listener
{
public:
    static constexpr int minimumWidth = 806, minimumHeight = 620;
    static constexpr int maximumWidth = 1560, maximumHeight = 1200;
    static constexpr double aspectRatio = 1.3;

    explicit KwPluginAudioProcessorEditor (KwPluginAudioProcessor& processor);
    ~KwPluginAudioProcessorEditor() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    // 0.86 of the usable height of the display that holds the editor's window, never below the minimum height.
    int getMaximumHeight() const;
    // The same from a usable height alone.
    static int maximumHeightFor (int usableHeight);
    // A size read from a state, brought within the limits and the aspect ratio (the height decides).
    static juce::Point<int> constrainedSize (int width, int height);

    // The usable area of the display holding a screen rectangle; empty when there is none. Tests replace it.
    static std::function<juce::Rectangle<int> (juce::Rectangle<int>)> usableDisplayArea;

    // The typeface and colours every component without a look-and-feel of its own uses.
    static void setUpDefaultLookAndFeel();

    void updatePageVisibility();
    void showDynamicControl();
    void showStageMode();
    void showAudioSettings();

    int getPage() const noexcept { return processor.currentPage.load(); }
    const EditorLayout& getLayout() const noexcept { return layout; }
    juce::TextButton& getTabButton (int index) { return tabButtons[(size_t) index]; }
    AmpComponent& getAmpPanel() { return ampPanel; }
    BottomBarComponent& getBottomBar() { return bottomBar; }
    TopBarComponent& getTopBar() { return topBar; }
    StageModeComponent& getStageModeOverlay() { return stageModeOverlay; }
    DynControlComponent& getDynControlOverlay() { return dynControlOverlay; }
    IOSettingsComponent& getAudioSettingsOverlay() { return ioSettingsOverlay; }

private:
    void timerCallback() override;
    void sliderValueChanged (juce::Slider* slider) override;
    void buttonClicked (juce::Button* button) override;

    // Hands the current page's rectangles to the panels that exist.
    void placePanels();
    void paintPlate (juce::Graphics& g, juce::Rectangle<int> area, bool switchedOn);
    void paintPlinthShadow (juce::Graphics& g, const juce::Path& plinths);
    void requestNativeTitleBar (int attempt);

    KwPluginAudioProcessor& processor;
    KwLookAndFeel lookAndFeel;
    juce::TooltipWindow tooltipWindow { nullptr, 200 };
    EditorLayout layout;
    // Panels in the order they are built (later ones are destroyed first): the three overlays and the preset bar,
    // the amplifier panel and the bottom bar, then the cards of the Home, Mod and Echo pages and the tuner page.
    StageModeComponent stageModeOverlay;
    DynControlComponent dynControlOverlay;
    IOSettingsComponent ioSettingsOverlay;
    TopBarComponent topBar;
    AmpComponent ampPanel;
    BottomBarComponent bottomBar;
    CompComponent compCard;
    OverdriveComponent overdriveCard;
    CabComponent cabCard;
    ChorusComponent chorusCard;
    PhaserComponent phaserCard;
    DelayComponent delayCard;
    ReverbComponent reverbCard;
    TunerComponent tunerPage;

    juce::DropShadow panelShadow { UiPalette::shadow, 52, { 0, 24 } };
    juce::DropShadow plinthShadow { UiPalette::shadow, 80, { 0, 9 } };
    // The plinths' shadow blurred once per layout: blurring it on every repaint took most of a full repaint.
    juce::Image plinthShadowImage;
    juce::Rectangle<int> plinthShadowArea;
    juce::Rectangle<float> plinthShadowFor;
    juce::Font tabFont;
    std::array<juce::String, 4> tabGlyphs;
    std::array<juce::TextButton, 4> tabButtons;
    std::array<juce::String, 4> tabNames { "Tuner", "Home", "Mod", "Echo" };
    std::array<const char*, 3> homePowerIds { "isCompOn", "isOverdriveOn", "isCabOn" };
    std::array<const char*, 2> modPowerIds { "isChorusOn", "isPhaserOn" };
    std::array<const char*, 2> echoPowerIds { "isDelayOn", "isReverbOn" };
    juce::Slider pageSlider;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> pageAttachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KwPluginAudioProcessorEditor)
};
