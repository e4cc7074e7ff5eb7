#include "ui/PresetLists.h"

#include "state/PathOrder.h"

namespace presetlists
{
juce::Array<juce::File> presetFilesIn (const juce::File& folder)
{
    auto files = folder.findChildFiles (juce::File::findFiles, false, "*.xml");
    sortByPathIgnoringCase (files);
    return files;
}

void fillPresetBox (juce::ComboBox& box, juce::PopupMenu& factoryMenu, juce::PopupMenu& userMenu,
                    const juce::Array<juce::File>& factoryFiles, const juce::Array<juce::File>& userFiles)
{
    box.clear (juce::dontSendNotification);
    factoryMenu.clear();
    userMenu.clear();
    box.addItem ("Default", defaultPresetId);
    const int f = factoryFiles.size();
    for (int i = 0; i < f; ++i)
        factoryMenu.addItem (firstListedId + i, factoryFiles.getReference (i).getFileNameWithoutExtension());
    for (int j = 0; j < userFiles.size(); ++j)
        userMenu.addItem (firstListedId + f + j, userFiles.getReference (j).getFileNameWithoutExtension());
    box.getRootMenu()->addSubMenu ("Factory", factoryMenu);
    box.getRootMenu()->addSubMenu ("User", userMenu);
}

juce::File fileForId (int id, const juce::File& defaultPreset, const juce::Array<juce::File>& factoryFiles,
                      const juce::Array<juce::File>& userFiles)
{
    if (id == defaultPresetId)
        return defaultPreset;
    const int i = id - firstListedId;
    if (i < 0)
        return {};
    if (i < factoryFiles.size())
        return factoryFiles[i];
    return userFiles[i - factoryFiles.size()];
}
} // namespace presetlists
