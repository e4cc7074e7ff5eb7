#pragma once

#include "host/StandaloneLookAndFeel.h"
#include "host/StandalonePluginHolder.h"

#include <juce_audio_utils/juce_audio_utils.h>

#include <memory>

namespace juce
{
// The application's main window: owns the plug-in holder, shows the processor's editor under a notification bar
// while the input is muted, carries the "Options" menu in its title bar and remembers its position.
class StandaloneFilterWindow : public DocumentWindow,
                               private Button::Listener
{
public:
    class MainContentComponent;

    // Makes the window's size follow the editor's constraints, so the window never takes a size the editor would
    // then correct (which flickers). The framework's later BorderedComponentBoundsConstrainer, written out.
    class DecoratorConstrainer : public ComponentBoundsConstrainer
    {
    public:
        ~DecoratorConstrainer() override = default;
        virtual ComponentBoundsConstrainer* getWrappedConstrainer() const;
        virtual BorderSize<int> getAdditionalBorder() const;

        void checkBounds (Rectangle<int>& bounds, const Rectangle<int>& previousBounds, const Rectangle<int>& limits,
                          bool isStretchingTop, bool isStretchingLeft, bool isStretchingBottom,
                          bool isStretchingRight) override;

        void setMainContentComponent (MainContentComponent* content) noexcept { contentComponent = content; }

    private:
        MainContentComponent* contentComponent = nullptr;
    };

    StandaloneFilterWindow (const String& title, Colour backgroundColour,
                            std::unique_ptr<StandalonePluginHolder> holder);
    ~StandaloneFilterWindow() override;

    void resized() override;
    void closeButtonPressed() override;
    virtual StandalonePluginHolder* getPluginHolder() { return pluginHolder.get(); }

    AudioProcessor* getAudioProcessor() const noexcept { return pluginHolder->processor.get(); }
    MainContentComponent* getMainContent() const noexcept;

    // The items of the Options menu, by id.
    enum OptionsMenuItem
    {
        audioSettingsItem = 1,
        saveStateItem = 2,
        loadStateItem = 3,
        resetStateItem = 4
    };

    // Runs an item of the Options menu.
    void handleMenuResult (int result);
    void resetToDefaultState();

    std::unique_ptr<StandalonePluginHolder> pluginHolder;
    TextButton optionsButton { "Options" };

private:
    void updateContent();
    void buttonClicked (Button*) override;

    DecoratorConstrainer decoratorConstrainer;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StandaloneFilterWindow)
};

//======================================================================================================================
// The window's content: the notification bar above the editor while the input is muted.
class StandaloneFilterWindow::MainContentComponent : public Component,
                                                     private Value::Listener,
                                                     private Button::Listener,
                                                     private ComponentListener
{
public:
    class NotificationArea : public Component
    {
    public:
        static constexpr int height = 32;

        explicit NotificationArea (Button::Listener* unmuteListener);
        ~NotificationArea() override;

        void paint (Graphics& g) override;
        void resized() override;

        // A device problem takes the label over from the mute text; the button stays while the input is muted.
        void showState (const String& deviceText, bool inputMuted);

        static constexpr const char* mutedText = "AUDIO INPUT IS MUTED TO AVOID FEEDBACK LOOP !!";

        Label notification { "notification", mutedText };
        TextButton unmuteButton { "UNMUTE INPUT" };

    private:
        StandaloneLookAndFeel lookAndFeel;
    };

    explicit MainContentComponent (StandaloneFilterWindow& window);
    ~MainContentComponent() override;

    void resized() override;

    ComponentBoundsConstrainer* getEditorConstrainer() const;
    bool isNotificationShown() const noexcept { return shouldShowNotification; }
    AudioProcessorEditor* getEditor() const noexcept { return editor.get(); }
    NotificationArea& getNotificationArea() noexcept { return notification; }

private:
    void inputMutedChanged (bool muted);
    void updateNotification();
    void followEditorSize();
    void sizeToContainEditor();
    void valueChanged (Value& value) override;
    void buttonClicked (Button*) override;
    void componentMovedOrResized (Component&, bool wasMoved, bool wasResized) override;

    StandaloneFilterWindow& owner;
    NotificationArea notification;
    std::unique_ptr<AudioProcessorEditor> editor;
    Value inputMutedValue;
    Value deviceStatusValue;
    bool inputMuted = false;
    bool shouldShowNotification = false;
    bool preventResizingEditor = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainContentComponent)
};
} // namespace juce
