#include "ui/CabComponent.h"

#include "engine/ConsoleLog.h"
#include "state/IrFiles.h"
#include "state/PathOrder.h"

// A replaceable function, so the question can be answered without a dialog. The default returns at
// once and calls answer later with true only for the "Delete" button, whose result is 1; whatever
// answer uses must cope with that delay.
std::function<void (const juce::String&, const juce::String&, CabComponent::Answer)> CabComponent::askUser =
    [] (const juce::String& title, const juce::String& question, Answer answer) {
        juce::AlertWindow::showOkCancelBox (juce::MessageBoxIconType::QuestionIcon, title, question, "Delete", "Cancel",
                                            nullptr,
                                            juce::ModalCallbackFunction::create (
                                                [answer = std::move (answer)] (int result) { answer (result == 1); }));
    };

// Replaceable in the same way, and it may be empty: tellFailure tests it before the call.
std::function<void (const juce::String&)> CabComponent::tellUser = [] (const juce::String& message) {
    juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, "Manage IRs", message);
};

CabComponent::CabComponent (KwPluginAudioProcessor& p)
    : CardComponent (p), irFolder (p.irFolder), glyphFont (UiFonts::iconTypeface())
{
    setTitle ("CAB IR");
    cardColour = UiPalette::green;

    for (size_t i = 0; i < iconButtons.size(); ++i)
    {
        auto& button = *iconButtons[i];
        button.setLookAndFeel (&cardLookAndFeel);
        button.setWantsKeyboardFocus (false);
        button.setComponentID (ComponentStyleId::smallIcon);
        button.setTooltip (iconButtonTooltips[i]);
        addAndMakeVisible (button);
    }
    previousButton.onClick = [this] { previousIR(); };
    nextButton.onClick = [this] { nextIR(); };
    manageButton.onClick = [this] { showManageIRsMenu(); };

    scanIRFolder();
    selectCurrentIR();

    irList.setLookAndFeel (&cardLookAndFeel);
    irList.setJustificationType (juce::Justification::centred);
    irList.setWantsKeyboardFocus (false);
    irList.setComponentID (ComponentStyleId::cabinetCombo);
    irList.addListener (this);

    // A file refused before the card existed (a saved choice restored at start-up) is told as the card opens.
    processor.onIRChange ([safe = juce::Component::SafePointer<CabComponent> (this)] {
        if (safe != nullptr)
        {
            safe->syncSelection();
            safe->tellRefusal();
        }
    });
    tellRefusal();

    addAndMakeVisible (irList);
    // The Linux file dialogs pick either files or folders, never both in one dialog: two import items.
    manageMenu.addItem (importFilesItem, "Import IRs");
    manageMenu.addItem (importFolderItem, "Import IR Folder");
    manageMenu.addItem (deleteIRItem, "Delete IR");
    manageMenu.addItem (deleteFolderItem, "Delete Folder");
    manageMenu.setLookAndFeel (&menuLookAndFeel);

    setPowerParameter ("isCabOn");
}

CabComponent::~CabComponent()
{
    irList.setLookAndFeel (nullptr);
    for (auto* button : iconButtons)
        button->setLookAndFeel (nullptr);
    manageMenu.setLookAndFeel (nullptr);
    processor.onIRChange ([] {});
}

void CabComponent::scanIRFolder()
{
    irPaths.clear();
    // No change notification: a pending one would re-send whatever is selected when it arrives, and with the IR in
    // use missing from the new list that would be nothing, which puts the default IR in place.
    irList.clear (juce::dontSendNotification);

    int id = 1;
    for (const auto& file : irfiles::listedWavFiles (irFolder))
    {
        irList.addItem (file.getFileNameWithoutExtension(), id++);
        irPaths.add (file);
    }

    auto folders = irFolder.findChildFiles (juce::File::findDirectories, false);
    sortByPathIgnoringCase (folders);
    for (const auto& folder : folders)
    {
        const auto files = irfiles::listedWavFiles (folder);
        if (files.isEmpty())
            continue;
        juce::PopupMenu subMenu;
        for (const auto& file : files)
        {
            subMenu.addItem (id++, file.getFileNameWithoutExtension());
            irPaths.add (file);
        }
        irList.getRootMenu()->addSubMenu (folder.getFileNameWithoutExtension(), subMenu);
    }
}

int CabComponent::indexOfCurrentIR() const
{
    const auto& current = processor.getCurrentIRPath();
    for (int i = 0; i < irPaths.size(); ++i)
        if (irPaths.getReference (i).getFullPathName() == current)
            return i + 1;
    return 0;
}

void CabComponent::selectCurrentIR()
{
    // An id of 0 leaves the list with nothing selected.
    irList.setSelectedId (indexOfCurrentIR(), juce::dontSendNotification);
}

void CabComponent::comboBoxChanged (juce::ComboBox*)
{
    const int index = irList.getSelectedId() - 1;
    processor.setIRFile (juce::isPositiveAndBelow (index, irPaths.size())
                                   ? irPaths.getReference (index).getFullPathName()
                                   : juce::String());
}

// Runs when the IR was changed elsewhere. A notification here would send the same path back to the
// processor through comboBoxChanged.
void CabComponent::syncSelection()
{
    const int id = indexOfCurrentIR();
    if (id != irList.getSelectedId())
        irList.setSelectedId (id, juce::dontSendNotification);
}

// With nothing selected the id is 0, so the step leads to the first entry.
void CabComponent::nextIR()
{
    const int count = irList.getNumItems();
    if (count == 0)
        return;
    int id = irList.getSelectedId() + 1;
    if (id > count)
        id = 1;
    // Notified, unlike selectCurrentIR: comboBoxChanged receives the change later on the message
    // thread and passes the new path to the processor.
    irList.setSelectedId (id, juce::sendNotificationAsync);
}

void CabComponent::previousIR()
{
    const int count = irList.getNumItems();
    if (count == 0)
        return;
    // With nothing selected (id 0) this gives the last entry, never an id that names nothing.
    int id = irList.getSelectedId() - 1;
    if (id < 1)
        id = count;
    irList.setSelectedId (id, juce::sendNotificationAsync);
}

void CabComponent::showManageIRsMenu()
{
    const auto options = juce::PopupMenu::Options()
                             .withMousePosition()
                             .withParentComponent (this)
                             .withStandardItemHeight ((int) ((float) getHeight() * 0.18f));
    // The menu closes long after this method has returned, so the callback checks that the card
    // still exists.
    manageMenu.showMenuAsync (options, [safe = juce::Component::SafePointer<CabComponent> (this)] (int id) {
        if (safe != nullptr)
            safe->onManageIRsMenuResult (id);
    });
}

void CabComponent::onManageIRsMenuResult (int id)
{
    switch (id)
    {
        case noItem: break;
        case importFilesItem: launchImportChooser (false); break;
        case importFolderItem: launchImportChooser (true); break;
        case deleteIRItem: deleteIR (false); break;
        case deleteFolderItem: deleteIR (true); break;
        default: break;
    }
}

// Starts in the folder of the last import if it still exists, otherwise on the Desktop.
void CabComponent::launchImportChooser (bool folders)
{
    const auto start = lastImportFolder.getFullPathName().isNotEmpty() && lastImportFolder.exists()
                           ? lastImportFolder
                           : juce::File::getSpecialLocation (juce::File::userDesktopDirectory);
    // Kept as a member because the chooser must outlive this method while its dialog is open.
    irChooser = std::make_unique<juce::FileChooser> ("Import IRs ...", start, "*.wav", true);
    const int chooserFlags = juce::FileBrowserComponent::openMode
                      | (folders ? juce::FileBrowserComponent::canSelectDirectories
                                 : juce::FileBrowserComponent::canSelectFiles);
    // After a cancel getResult gives an empty File, which importIR turns away at once.
    irChooser->launchAsync (chooserFlags, [safe = juce::Component::SafePointer<CabComponent> (this)] (const juce::FileChooser& chooser) {
        if (safe != nullptr)
            safe->importIR (chooser.getResult());
    });
}

bool CabComponent::isStrictlyInside (const juce::File& folder, const juce::File& item)
{
    return irfiles::isStrictlyInside (folder, item);
}

void CabComponent::importIR (const juce::File& chosen)
{
    const auto import = irfiles::importInto (irFolder, chosen);
    if (import.taken)
        lastImportFolder = chosen.isDirectory() ? chosen : chosen.getParentDirectory();
    for (const auto& problem : import.problems)
        tellFailure (problem);
    if (! import.copied)
        return;
    scanIRFolder();
    selectCurrentIR();
}

void CabComponent::deleteIR (bool wholeFolder)
{
    juce::String problem;
    const auto target = irfiles::deletionTarget (irFolder, processor.getCurrentIRPath(), processor.getDefaultIRPath(),
                                                 wholeFolder, problem);
    if (problem.isNotEmpty())
        tellFailure (problem);
    if (target == juce::File())
        return;

    const auto title = wholeFolder ? juce::String ("Delete Folder") : juce::String ("Delete IR");
    const auto message = wholeFolder ? "Delete the folder " + target.getFileName() + " with every file in it?"
                                     : "Delete " + target.getFileName() + "?";
    askUser (title, message, [safe = juce::Component::SafePointer<CabComponent> (this), target, wholeFolder] (bool yes) {
        if (yes && safe != nullptr)
            safe->deleteConfirmed (target, wholeFolder);
    });
}

void CabComponent::deleteConfirmed (const juce::File& target, bool wholeFolder)
{
    if (const auto problem = irfiles::deleteTarget (irFolder, target, wholeFolder); problem.isNotEmpty())
        tellFailure (problem);

    processor.setIRFile (processor.getDefaultIRPath());
    scanIRFolder();
    selectCurrentIR();
}

void CabComponent::tellRefusal()
{
    if (const auto refusal = processor.takeIRRefusal(); refusal.isNotEmpty())
        tellFailure (refusal);
}

void CabComponent::tellFailure (const juce::String& message)
{
    consoleLog (LogLevel::warning, "Manage IRs: %s", message.toRawUTF8());
    if (tellUser)
        tellUser (message);
}

void CabComponent::updateColours()
{
    CardComponent::updateColours();
    const bool on = powerToggle.getToggleState();
    const auto a = on ? UiPalette::light : UiPalette::dark;
    const auto d = on ? UiPalette::light : UiPalette::grey;
    const auto b = on ? UiPalette::light.brighter (0.1f) : UiPalette::light;

    irList.setColour (juce::ComboBox::textColourId, d);
    cardLookAndFeel.setColour (juce::PopupMenu::textColourId, d);
    cardLookAndFeel.setColour (juce::PopupMenu::highlightedTextColourId, b);
    for (auto* button : iconButtons)
    {
        button->setColour (juce::TextButton::textColourOnId, a.darker (0.05f));
        button->setColour (juce::TextButton::textColourOffId, a);
    }
}

void CabComponent::paint (juce::Graphics& g)
{
    g.setColour (powerColour());
    g.setFont (glyphFont.withHeight ((float) glyphArea.getHeight() * 0.9f));
    g.drawText (cabGlyph, glyphArea, juce::Justification::centred, true);
}

void CabComponent::resized()
{
    CardComponent::resized();
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    // Read after the base class has done its layout; the manage button is a square as high as the
    // title.
    const int t = titleLabel.getHeight();
    manageButton.setBounds (0, 0, t, t);
    irList.setBounds ((int) ((w - w * 0.95f) * 0.5f), (int) (h * 0.98f - h * 0.2f), (int) (w * 0.95f), (int) (h * 0.2f));
    const float s = h * 0.5f;
    // Centres a square half the card's height above the list. At 300 by 203, s is 101.5 and the
    // list starts at 158, so the glyph sits at x 99, y 55.
    glyphArea = { (int) ((w - s) * 0.5f), (int) ((h * 0.98f - h * 0.2f - s) * 0.98f), (int) s, (int) s };
    // The arrow buttons take 80 percent of the space beside the glyph: 79 of 99 pixels in the same
    // example, with the next button starting at 220.
    const float q = (w - s) * 0.5f * 0.8f;
    previousButton.setBounds (0, glyphArea.getY(), (int) q, (int) s);
    nextButton.setBounds ((int) (w - q), glyphArea.getY(), (int) q, (int) s);
}
