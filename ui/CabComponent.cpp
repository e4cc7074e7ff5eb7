#include "ui/CabComponent.h"

#include "engine/ConsoleLog.h"
#include "state/PresetFile.h"

#include <filesystem>

namespace
{
struct FullPathIgnoringCase
{
    // Paths that differ only in letter case are ordered exactly, so the order never depends on the listing's.
    static int compareElements (const juce::File& a, const juce::File& b)
    {
        const auto c = a.getFullPathName().compareIgnoreCase (b.getFullPathName());
        return c != 0 ? c : a.getFullPathName().compare (b.getFullPathName());
    }
};

void sortByPath (juce::Array<juce::File>& files)
{
    FullPathIgnoringCase order;
    files.sort (order);
}

// The WAV files directly in `folder` that give a list item (a name without extension that is not empty), sorted.
juce::Array<juce::File> listedWavFiles (const juce::File& folder)
{
    auto files = folder.findChildFiles (juce::File::findFiles, false, "*.wav");
    files.removeIf ([] (const juce::File& f) { return f.getFileNameWithoutExtension().isEmpty(); });
    sortByPath (files);
    return files;
}

// Why a file named as a WAV file does not read as a usable response; empty for any other file. Only usable
// responses are imported, so that everything the list shows can be played.
juce::String whyNotImported (const juce::File& file)
{
    return file.hasFileExtension ("wav") ? KwCabIR::whyUnusable (file) : juce::String();
}

// Copies a folder with everything in it but the WAV files that are no usable responses, whose reasons go to
// `refused`. Links to folders are not followed, so a link back to a folder above (or to the IR folder itself)
// cannot make the copy contain itself.
bool copyFolder (const juce::File& source, const juce::File& target, juce::StringArray& refused)
{
    if (! target.createDirectory())
        return false;
    bool ok = true;
    for (const auto& entry : source.findChildFiles (juce::File::findFilesAndDirectories, false))
    {
        const auto destination = target.getChildFile (entry.getFileName());
        if (entry.isDirectory())
            ok = (entry.isSymbolicLink() || copyFolder (entry, destination, refused)) && ok;
        else if (const auto why = whyNotImported (entry); why.isNotEmpty())
            refused.add (why);
        else
            ok = entry.copyFileTo (destination) && ok;
    }
    return ok;
}

// The path with every symbolic link resolved; empty when it does not exist.
std::filesystem::path resolved (const juce::File& file)
{
    std::error_code error;
    auto path = std::filesystem::canonical (file.getFullPathName().toStdString(), error);
    return error ? std::filesystem::path() : path;
}

// Whether resolved path `inner` is `outer` or lies below it.
bool isSameOrBelow (const std::filesystem::path& outer, const std::filesystem::path& inner)
{
    auto i = inner.begin();
    for (auto o = outer.begin(); o != outer.end(); ++o, ++i)
        if (i == inner.end() || *o != *i)
            return false;
    return true;
}
} // namespace

std::function<void (const juce::String&, const juce::String&, CabComponent::Answer)> CabComponent::askUser =
    [] (const juce::String& title, const juce::String& question, Answer answer) {
        juce::AlertWindow::showOkCancelBox (juce::MessageBoxIconType::QuestionIcon, title, question, "Delete", "Cancel",
                                            nullptr,
                                            juce::ModalCallbackFunction::create (
                                                [answer = std::move (answer)] (int result) { answer (result == 1); }));
    };

std::function<void (const juce::String&)> CabComponent::tellUser = [] (const juce::String& message) {
    juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, "Manage IRs", message);
};

CabComponent::CabComponent (KwPluginAudioProcessor& p)
    : CardComponent (p), irFolder (p.irFolder), glyphFont (UiFonts::iconTypeface())
{
    isCabOnRaw = params::raw (processor.apvts, "isCabOn");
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
    for (const auto& file : listedWavFiles (irFolder))
    {
        irList.addItem (file.getFileNameWithoutExtension(), id++);
        irPaths.add (file);
    }

    auto folders = irFolder.findChildFiles (juce::File::findDirectories, false);
    sortByPath (folders);
    for (const auto& folder : folders)
    {
        const auto files = listedWavFiles (folder);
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
    irList.setSelectedId (indexOfCurrentIR(), juce::dontSendNotification);
}

void CabComponent::comboBoxChanged (juce::ComboBox*)
{
    const int index = irList.getSelectedId() - 1;
    processor.setIRFile (juce::isPositiveAndBelow (index, irPaths.size())
                                   ? irPaths.getReference (index).getFullPathName()
                                   : juce::String());
}

void CabComponent::syncSelection()
{
    const int id = indexOfCurrentIR();
    if (id != irList.getSelectedId())
        irList.setSelectedId (id, juce::dontSendNotification);
}

void CabComponent::nextIR()
{
    const int count = irList.getNumItems();
    if (count == 0)
        return;
    int id = irList.getSelectedId() + 1;
    if (id > count)
        id = 1;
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
    manageMenu.showMenuAsync (options, [safe = juce::Component::SafePointer<CabComponent> (this)] (int id) {
        if (safe != nullptr)
            safe->onManageIRsMenuResult (id);
    });
}

void CabComponent::onManageIRsMenuResult (int id)
{
    switch (id)
    {
        case 0: break;
        case importFilesItem: launchImportChooser (false); break;
        case importFolderItem: launchImportChooser (true); break;
        case deleteIRItem: deleteIR (false); break;
        default: deleteIR (true); break;
    }
}

void CabComponent::launchImportChooser (bool folders)
{
    const auto start = lastImportFolder.getFullPathName().isNotEmpty() && lastImportFolder.exists()
                           ? lastImportFolder
                           : juce::File::getSpecialLocation (juce::File::userDesktopDirectory);
    irChooser = std::make_unique<juce::FileChooser> ("Import IRs ...", start, "*.wav", true);
    const int chooserFlags = juce::FileBrowserComponent::openMode
                      | (folders ? juce::FileBrowserComponent::canSelectDirectories
                                 : juce::FileBrowserComponent::canSelectFiles);
    irChooser->launchAsync (chooserFlags, [safe = juce::Component::SafePointer<CabComponent> (this)] (const juce::FileChooser& chooser) {
        if (safe != nullptr)
            safe->importIR (chooser.getResult());
    });
}

bool CabComponent::isStrictlyInside (const juce::File& folder, const juce::File& item)
{
    if (folder == juce::File() || item == juce::File() || ! statefiles::isInside (folder, item))
        return false;
    const auto root = resolved (folder), target = resolved (item);
    return ! root.empty() && ! target.empty() && root != target && isSameOrBelow (root, target);
}

void CabComponent::importIR (const juce::File& chosen)
{
    if (chosen == juce::File() || ! chosen.exists())
        return;
    // Compared with links resolved, however the chosen path or the IR folder's path is spelt.
    const auto chosenPath = resolved (chosen), rootPath = resolved (irFolder);
    if (chosenPath.empty() || rootPath.empty() || isSameOrBelow (rootPath, chosenPath))
        return;
    const bool isFolder = chosen.isDirectory();
    if (isFolder && isSameOrBelow (chosenPath, rootPath))
    {
        tellFailure ("The folder " + chosen.getFullPathName() + " holds the IR folder and cannot be imported into it.");
        return;
    }

    auto base = chosen.getFileNameWithoutExtension();
    const auto extension = chosen.getFileExtension();
    lastImportFolder = isFolder ? chosen : chosen.getParentDirectory();

    if (! isFolder)
        if (const auto why = KwCabIR::whyUnusable (chosen); why.isNotEmpty())
        {
            tellFailure ("Not imported: " + why);
            return;
        }

    juce::StringArray existing;
    for (const auto& entry : irFolder.findChildFiles (isFolder ? juce::File::findDirectories : juce::File::findFiles, false))
        existing.add (entry.getFileNameWithoutExtension());
    for (int n = 1; existing.contains (base); ++n)
        base << "_" << n;

    const auto target = irFolder.getChildFile (isFolder ? base : base + extension);
    juce::StringArray refused;
    const bool copied = isFolder ? copyFolder (chosen, target, refused) : chosen.copyFileTo (target);
    if (! copied)
        tellFailure ("Could not copy " + chosen.getFullPathName() + " to " + target.getFullPathName() + ".");
    if (! refused.isEmpty())
        tellFailure ("Not imported from " + chosen.getFileName() + ":\n" + refused.joinIntoString ("\n"));

    scanIRFolder();
    selectCurrentIR();
}

void CabComponent::deleteIR (bool wholeFolder)
{
    const auto& current = processor.getCurrentIRPath();
    if (! wholeFolder && current.equalsIgnoreCase (processor.getDefaultIRPath()))
        return;
    if (! juce::File::isAbsolutePath (current))
        return;
    const auto target = wholeFolder ? juce::File (current).getParentDirectory() : juce::File (current);
    if (wholeFolder && target.getFullPathName().equalsIgnoreCase (processor.irFolder.getFullPathName()))
        return;
    if (! isStrictlyInside (irFolder, target))
    {
        tellFailure (target.getFullPathName() + " does not lie inside the IR folder and is not deleted.");
        return;
    }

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
    // Checked again: the folder may have changed while the question was open.
    if (! isStrictlyInside (irFolder, target))
        tellFailure (target.getFullPathName() + " does not lie inside the IR folder and is not deleted.");
    else if (! (wholeFolder ? target.deleteRecursively (false) : target.deleteFile()))
        tellFailure ("Could not delete " + target.getFullPathName() + ".");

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
    consoleLog (1, "Manage IRs: %s", message.toRawUTF8());
    if (tellUser)
        tellUser (message);
}

void CabComponent::paint (juce::Graphics& g)
{
    CardComponent::paint (g);
    const bool on = params::isOn (isCabOnRaw);
    const auto a = on ? UiPalette::light : UiPalette::dark;
    const auto c = on ? cardColour : UiPalette::dark;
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

    g.setColour (c);
    g.setFont (glyphFont.withHeight ((float) glyphArea.getHeight() * 0.9f));
    g.drawText (cabGlyph, glyphArea, juce::Justification::centred, true);
}

void CabComponent::resized()
{
    CardComponent::resized();
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    const int t = titleLabel.getHeight();
    manageButton.setBounds (0, 0, t, t);
    irList.setBounds ((int) ((w - w * 0.95f) * 0.5f), (int) (h * 0.98f - h * 0.2f), (int) (w * 0.95f), (int) (h * 0.2f));
    const float s = h * 0.5f;
    glyphArea = { (int) ((w - s) * 0.5f), (int) ((h * 0.98f - h * 0.2f - s) * 0.98f), (int) s, (int) s };
    const float q = (w - s) * 0.5f * 0.8f;
    previousButton.setBounds (0, glyphArea.getY(), (int) q, (int) s);
    nextButton.setBounds ((int) (w - q), glyphArea.getY(), (int) q, (int) s);
}
