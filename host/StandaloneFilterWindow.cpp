#include "host/StandaloneFilterWindow.h"

#include "host/StandaloneSettingsFile.h"
#include "ui/UiConstants.h"

namespace juce
{
namespace
{
// Stands for a missing setting; if either coordinate has this value, the window is centred
// instead.
constexpr int unsetPosition = -100;
const Colour barTextColour { 0xffebebeb };
const Colour barColour = Colour { 0xffe07a5f }.darker (0.3f);
} // namespace

//======================================================================================================================
ComponentBoundsConstrainer* StandaloneFilterWindow::DecoratorConstrainer::getWrappedConstrainer() const
{
    // Looked up on each call, so it follows the editor when a reset replaces it. Null, for want of
    // content, editor or editor constrainer, makes checkBounds use its own limits.
    return contentComponent != nullptr ? contentComponent->getEditorConstrainer() : nullptr;
}

BorderSize<int> StandaloneFilterWindow::DecoratorConstrainer::getAdditionalBorder() const
{
    if (contentComponent == nullptr)
        return {};

    // Stays zero while the window has no native peer or the peer does not know its frame size yet.
    BorderSize<int> nativeFrame;
    auto* window = contentComponent->findParentComponentOfClass<StandaloneFilterWindow>();
    if (window != nullptr)
        if (auto* peer = window->getPeer())
            if (const auto frame = peer->getFrameSizeIfPresent())
                nativeFrame = *frame;

    const auto contentBorder = window != nullptr ? window->getContentComponentBorder() : BorderSize<int>();
    const int bar = contentComponent->isNotificationShown() ? MainContentComponent::NotificationArea::height : 0;
    return nativeFrame.addedTo (contentBorder).addedTo (BorderSize<int> { bar, 0, 0, 0 });
}

void StandaloneFilterWindow::DecoratorConstrainer::checkBounds (Rectangle<int>& bounds,
                                                                const Rectangle<int>& previousBounds,
                                                                const Rectangle<int>& limits, bool isStretchingTop,
                                                                bool isStretchingLeft, bool isStretchingBottom,
                                                                bool isStretchingRight)
{
    auto* wrapped = getWrappedConstrainer();
    if (wrapped == nullptr)
    {
        // Here the limits apply to the whole window, with no border taken off.
        ComponentBoundsConstrainer::checkBounds (bounds, previousBounds, limits, isStretchingTop, isStretchingLeft,
                                                 isStretchingBottom, isStretchingRight);
        return;
    }

    // The editor judges the size it would get; the border goes back on, and the edges not being dragged stay put.
    const auto border = getAdditionalBorder();
    const auto requested = bounds;
    border.subtractFrom (bounds);
    wrapped->checkBounds (bounds, border.subtractedFrom (previousBounds), limits, isStretchingTop, isStretchingLeft,
                          isStretchingBottom, isStretchingRight);
    border.addTo (bounds);
    // Only the size is taken from the editor's answer; the position returns to the requested one
    // before the edges are anchored.
    bounds = bounds.withPosition (requested.getPosition());

    // Example: a window from y = 100 to 500 has its top dragged to 50, and the editor allows a
    // total height of 420. Left at y = 50 it would end at 470; pinning the bottom to 500 moves the
    // top to 80 instead.
    if (isStretchingTop && ! isStretchingBottom)
        bounds = bounds.withBottomY (previousBounds.getBottom());
    if (! isStretchingTop && isStretchingBottom)
        bounds = bounds.withY (previousBounds.getY());
    if (isStretchingLeft && ! isStretchingRight)
        bounds = bounds.withRightX (previousBounds.getRight());
    if (! isStretchingLeft && isStretchingRight)
        bounds = bounds.withX (previousBounds.getX());
}

//======================================================================================================================
StandaloneFilterWindow::StandaloneFilterWindow (const String& title, Colour backgroundColour,
                                                std::unique_ptr<StandalonePluginHolder> holder)
    : DocumentWindow (title, backgroundColour, DocumentWindow::minimiseButton | DocumentWindow::closeButton),
      pluginHolder (std::move (holder))
{
    // The false puts these buttons on the right, leaving the left of the title bar for the options
    // button.
    setTitleBarButtonsRequired (DocumentWindow::minimiseButton | DocumentWindow::closeButton, false);
    setConstrainer (&decoratorConstrainer);

    // The qualified call adds the button to the window itself, not to its content, and bypasses
    // the debug check ResizableWindow has against doing that by mistake.
    Component::addAndMakeVisible (optionsButton);
    optionsButton.addListener (this);
    optionsButton.setTriggeredOnMouseDown (true);

    updateContent();

    // Resizability changes the window's border, so it is settled before the size is used to place the window.
    if (auto* processor = getAudioProcessor())
        if (auto* editor = processor->getActiveEditor())
            setResizable (editor->isResizable(), false);

    // updateContent has already fitted the window to its content, so this is the real size to
    // place.
    const int width = getWidth(), height = getHeight();
    const auto& displays = Desktop::getInstance().getDisplays();
    Rectangle<int> bounds;
    const int x = pluginHolder->settings != nullptr
                      ? pluginHolder->settings->getIntValue (StandaloneSettingsFile::windowX, unsetPosition)
                      : unsetPosition;
    const int y = pluginHolder->settings != nullptr
                      ? pluginHolder->settings->getIntValue (StandaloneSettingsFile::windowY, unsetPosition)
                      : unsetPosition;
    if (x != unsetPosition && y != unsetPosition)
    {
        // The saved position is pulled into the display nearest to it. On an area from 0 to 1920,
        // a window 800 wide saved at x = 1500 lands at 1120. One 2000 wide would give an upper
        // limit of -80; the jmax raises it to 0, so the range stays valid and the left edge stays
        // visible.
        const auto area = displays.getDisplayForRect ({ x, y, width, height })->userArea;
        bounds = { jlimit (area.getX(), jmax (area.getX(), area.getRight() - width), x),
                   jlimit (area.getY(), jmax (area.getY(), area.getBottom() - height), y), width, height };
    }
    else
    {
        const auto area = displays.getPrimaryDisplay()->userArea;
        bounds = { area.getX() + area.getWidth() / 2 - width / 2, area.getY() + area.getHeight() / 2 - height / 2,
                   width, height };
    }
    setBoundsConstrained (bounds);
}

StandaloneFilterWindow::~StandaloneFilterWindow()
{
    // The position is stored first, while the holder that owns the settings still exists.
    if (auto* props = pluginHolder->settings.get())
    {
        props->setValue (StandaloneSettingsFile::windowX, getX());
        props->setValue (StandaloneSettingsFile::windowY, getY());
    }
    // The holder goes last because the content's destructor still calls the processor through it.
    // The constrainer lets go of the content before the content is deleted.
    pluginHolder->stopPlaying();
    decoratorConstrainer.setMainContentComponent (nullptr);
    clearContentComponent();
    pluginHolder = nullptr;
}

StandaloneFilterWindow::MainContentComponent* StandaloneFilterWindow::getMainContent() const noexcept
{
    return dynamic_cast<MainContentComponent*> (getContentComponent());
}

void StandaloneFilterWindow::resized()
{
    DocumentWindow::resized();
    optionsButton.setBounds (8, 6, 60, getTitleBarHeight() - 8);
}

void StandaloneFilterWindow::closeButtonPressed()
{
    // The state is saved before the quit is requested; the window position is written later, by
    // the destructor.
    pluginHolder->savePluginState();
    JUCEApplicationBase::quit();
}

void StandaloneFilterWindow::updateContent()
{
    auto* content = new MainContentComponent (*this);
    decoratorConstrainer.setMainContentComponent (content);
    // The window owns the content, so clearContentComponent deletes it. The true fits the window
    // to the content's size, which the constructor relies on.
    setContentOwned (content, true);
}

void StandaloneFilterWindow::buttonClicked (Button*)
{
    PopupMenu menu;
    menu.addItem (audioSettingsItem, "Audio/MIDI Settings...");
    menu.addSeparator();
    menu.addItem (saveStateItem, "Save current state...");
    menu.addItem (loadStateItem, "Load a saved state...");
    menu.addSeparator();
    menu.addItem (resetStateItem, "Reset to default state");
    menu.showMenuAsync (PopupMenu::Options().withTargetComponent (optionsButton),
                        [safeThis = Component::SafePointer<StandaloneFilterWindow> (this)] (int result) {
                            if (safeThis != nullptr && result != 0)
                                safeThis->handleMenuResult (result);
                        });
}

void StandaloneFilterWindow::handleMenuResult (int result)
{
    switch (result)
    {
        case audioSettingsItem: pluginHolder->showAudioSettingsDialog(); break;
        case saveStateItem: pluginHolder->askUserToSaveState(); break;
        case loadStateItem: pluginHolder->askUserToLoadState(); break;
        case resetStateItem: resetToDefaultState(); break;
        default: break;
    }
}

void StandaloneFilterWindow::resetToDefaultState()
{
    // The content must go before deletePlugin, since its destructor reports the editor's end to
    // the processor, and createPlugin must come before updateContent, whose new content
    // dereferences the processor. Playback is off throughout the exchange.
    pluginHolder->stopPlaying();
    decoratorConstrainer.setMainContentComponent (nullptr);
    clearContentComponent();
    pluginHolder->deletePlugin();
    if (auto* props = pluginHolder->settings.get())
        props->removeValue (StandaloneSettingsFile::filterState);
    pluginHolder->createPlugin();
    updateContent();
    pluginHolder->startPlaying();
}

//======================================================================================================================
StandaloneFilterWindow::MainContentComponent::NotificationArea::NotificationArea (Button::Listener* unmuteListener)
{
    setOpaque (true);
    notification.setColour (Label::textColourId, barTextColour);
    notification.setJustificationType (Justification::centred);

    unmuteButton.setLookAndFeel (&lookAndFeel);
    unmuteButton.setColour (TextButton::textColourOnId, barTextColour.darker (0.05f));
    unmuteButton.setColour (TextButton::textColourOffId, barTextColour);
    unmuteButton.setWantsKeyboardFocus (false);
    unmuteButton.setComponentID (ComponentStyleId::smallText);
    unmuteButton.addListener (unmuteListener);

    addAndMakeVisible (notification);
    addAndMakeVisible (unmuteButton);
}

StandaloneFilterWindow::MainContentComponent::NotificationArea::~NotificationArea()
{
    // The button lets go of the look-and-feel before the members are destroyed, as JUCE requires
    // that none is deleted while in use.
    unmuteButton.setLookAndFeel (nullptr);
}

void StandaloneFilterWindow::MainContentComponent::NotificationArea::showState (const String& deviceText,
                                                                               bool inputMuted)
{
    notification.setText (deviceText.isNotEmpty() ? deviceText : String (mutedText), dontSendNotification);
    unmuteButton.setVisible (inputMuted);
}

void StandaloneFilterWindow::MainContentComponent::NotificationArea::paint (Graphics& g)
{
    // The component is declared opaque, so every pixel has to be filled here.
    g.fillAll (barColour);
}

void StandaloneFilterWindow::MainContentComponent::NotificationArea::resized()
{
    const auto area = getLocalBounds().reduced (3);
    // In a bar 600 wide the button spans x = 477 to 597; below 126 it shrinks to the width left
    // between the margins.
    const int buttonWidth = jmin (120, area.getWidth());
    unmuteButton.setBounds (3 + area.getWidth() - buttonWidth, 3, buttonWidth, area.getHeight());
    // The label spans the whole bar, so its text is centred on the bar and not on the space beside
    // the button.
    notification.setBounds (getLocalBounds());
    notification.setFont (notification.getFont().withHeight (0.8f * (float) getHeight()));
}

//======================================================================================================================
StandaloneFilterWindow::MainContentComponent::MainContentComponent (StandaloneFilterWindow& window)
    : owner (window),
      notification (this),
      editor (window.getAudioProcessor()->hasEditor()
                  ? window.getAudioProcessor()->createEditorIfNeeded()
                  : new GenericAudioProcessorEditor (*window.getAudioProcessor()))
{
    inputMutedValue.referTo (owner.pluginHolder->getMuteInputValue());
    deviceStatusValue.referTo (owner.pluginHolder->getAudioDeviceStatusText());
    deviceStatusValue.addListener (this);

    if (editor != nullptr)
    {
        editor->addComponentListener (this);
        followEditorSize();
        addAndMakeVisible (editor.get());
    }

    addChildComponent (notification);

    if (owner.pluginHolder->getProcessorHasPotentialFeedbackLoop())
    {
        inputMutedValue.addListener (this);
        inputMuted = inputMutedValue.getValue();
    }
    inputMutedChanged (inputMuted);
}

StandaloneFilterWindow::MainContentComponent::~MainContentComponent()
{
    if (editor != nullptr)
    {
        editor->removeComponentListener (this);
        // The processor has to forget its active editor before that editor is deleted.
        owner.pluginHolder->processor->editorBeingDeleted (editor.get());
        editor = nullptr;
    }
}

ComponentBoundsConstrainer* StandaloneFilterWindow::MainContentComponent::getEditorConstrainer() const
{
    return editor != nullptr ? editor->getConstrainer() : nullptr;
}

void StandaloneFilterWindow::MainContentComponent::resized()
{
    auto area = getLocalBounds();
    if (shouldShowNotification)
        notification.setBounds (area.removeFromTop (jmin (NotificationArea::height, area.getHeight())));

    if (editor == nullptr)
        return;
    // An editor's position is given before its transform. Scaled by 2, with its area starting at y
    // = 40, it must be placed at y = 20.
    const auto topLeft = area.getTopLeft().toFloat().transformedBy (editor->getTransform().inverted());
    // When the editor itself caused the change it is only moved; resizing it here would override
    // the size it just chose.
    if (preventResizingEditor)
        editor->setTopLeftPosition (topLeft.roundToInt());
    else
        editor->setBoundsConstrained (
            editor->getLocalArea (this, area.toFloat()).withPosition (topLeft).toNearestInt());
}

void StandaloneFilterWindow::MainContentComponent::inputMutedChanged (bool muted)
{
    inputMuted = muted;
    updateNotification();
}

void StandaloneFilterWindow::MainContentComponent::updateNotification()
{
    const auto deviceText = deviceStatusValue.toString();
    notification.showState (deviceText, inputMuted);

    shouldShowNotification = inputMuted || deviceText.isNotEmpty();
    notification.setVisible (shouldShowNotification);
    if (editor != nullptr)
        sizeToContainEditor();
}

void StandaloneFilterWindow::MainContentComponent::followEditorSize()
{
    // setSize calls resized before it returns, so the flag is up for exactly that call; the
    // previous value comes back afterwards, which keeps nested calls correct.
    const ScopedValueSetter<bool> following (preventResizingEditor, true);
    sizeToContainEditor();
}

void StandaloneFilterWindow::MainContentComponent::sizeToContainEditor()
{
    // The conversion includes the editor's transform: 400 by 300 at a scale of 1.5 asks for 600 by
    // 450, plus the bar when shown.
    const auto editorArea = getLocalArea (editor.get(), editor->getLocalBounds());
    setSize (editorArea.getWidth(), editorArea.getHeight() + (shouldShowNotification ? NotificationArea::height : 0));
}

void StandaloneFilterWindow::MainContentComponent::valueChanged (Value& value)
{
    if (value.refersToSameSourceAs (deviceStatusValue))
        updateNotification();
    else
        inputMutedChanged (value.getValue());
}

void StandaloneFilterWindow::MainContentComponent::buttonClicked (Button*)
{
    // Only the shared value is written; the bar is hidden when valueChanged reports it.
    owner.pluginHolder->getMuteInputValue().setValue (false);
}

void StandaloneFilterWindow::MainContentComponent::componentMovedOrResized (Component&, bool, bool)
{
    // Placing the editor in resized leads back here, but the content then already has the computed
    // size, so the cycle ends.
    if (editor != nullptr)
        followEditorSize();
}
} // namespace juce
