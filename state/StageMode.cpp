#include "state/StageMode.h"
#include "state/PresetFile.h"

#include "engine/ConsoleLog.h"
#include "engine/KwPluginAudioProcessor.h"
#include "state/StageCommands.h"

#include <cstdio>
#include <cstring>

namespace stagemode
{
namespace
{
// The position in the table below is the command number, so the order must match the switch in
// executeStageCommand.
struct DefaultMapping
{
    // Used as the member name in both the "MIDI" and the "OSC" object.
    const char* key;
    const char* midi;
};

// The stage commands in command order with the MIDI texts a first run gets; each listens at "/" + its key.
constexpr DefaultMapping defaultMappings[] = {
    { "next_scene", "PC 1" },   { "prev_scene", "PC 2" },   { "slot_1", "PC 3" },      { "slot_2", "PC 4" },
    { "slot_3", "PC 5" },       { "slot_4", "PC 6" },       { "slot_5", "PC 7" },      { "slot_6", "PC 8" },
    { "next_slot", "PC 9" },    { "prev_slot", "PC 10" },   { "tuner", "PC 11" },      { "compressor", "PC 12" },
    { "overdrive", "PC 13" },   { "amp_ch", "PC 14" },      { "delay", "PC 15" },      { "reverb", "PC 16" },
    { "chorus", "PC 17" },      { "phaser", "PC 18" },      { "dyn_control", "PC 19" }, { "tap_tempo", "CC ON 64" },
};

// The first scene comes with a factory preset in every slot.
constexpr const char* firstScenePresets[slotsPerScene] = { "Funky_Clean",      "Dynamic_Overdrive", "Jazz_Clean",
                                                           "Hard_Rock_Rhythm", "Hard_Rock_Lead",    "Modern_Metal" };

// The document is three levels deep; anything far deeper is damage, and JUCE's parser recurses per level.
constexpr int maximumNesting = 32;
// JUCE's parser gathers a number's digits in a 64-bit integer before it looks for a fraction or an exponent: more
// digits than that holds overflow it. The document holds no numbers at all.
constexpr int maximumDigits = 18;

// What JUCE's parser could not read safely, told from the text as the parser itself would read it: strings in
// double or single quotes with backslash escapes, where brackets and digits are text.
const char* unsafeForParser (const char* text, size_t size)
{
    int depth = 0;
    // Length of the current run of digits; any other character starts it again at 0. The 19th
    // digit in a row is refused, while 18 digits still fit a signed 64-bit integer.
    int digits = 0;
    char quote = 0;
    for (size_t i = 0; i < size; ++i)
    {
        const char c = text[i];
        if (quote != 0)
        {
            // The character after a backslash is skipped, so an escaped quote does not end the
            // string and a doubled backslash does not escape the quote behind it.
            if (c == '\\')
                ++i;
            else if (c == quote)
                quote = 0;
            continue;
        }
        digits = (c >= '0' && c <= '9') ? digits + 1 : 0;
        if (digits > maximumDigits)
            return "the file holds a number too long to read";
        if (c == '"' || c == '\'')
            quote = c;
        else if (c == '{' || c == '[')
        {
            // Counted before the comparison, so 32 open levels pass and the 33rd is refused.
            if (++depth > maximumNesting)
                return "the file nests deeper than a stage-mode document";
        }
        else if (c == '}' || c == ']')
            --depth;
    }
    // No objection, which does not mean valid JSON: unbalanced brackets and other syntax are left
    // to the parser. The texts returned above are literals, so the caller may keep the pointer.
    return nullptr;
}

// Gives nullptr when the member is absent or is not an object. The pointer is borrowed: it stays
// valid while the document still holds that member.
juce::DynamicObject* objectMember (const juce::var& owner, const juce::Identifier& name)
{
    return owner.getProperty (name, {}).getDynamicObject();
}

void setMember (juce::DynamicObject& object, const char* name, const juce::String& value)
{
    object.setProperty (name, value);
}
} // namespace

// The index of a key in this list is its command number.
juce::StringArray commandKeys()
{
    juce::StringArray keys;
    for (const auto& m : defaultMappings)
        keys.add (m.key);
    return keys;
}

juce::var createDefaultDocument()
{
    // DynamicObject is reference-counted: each raw pointer gets its owner when it is wrapped in a
    // juce::var below.
    auto* midi = new juce::DynamicObject();
    auto* osc = new juce::DynamicObject();
    for (const auto& m : defaultMappings)
    {
        setMember (*midi, m.key, m.midi);
        // The document stores the short form, such as "/tuner"; the common root is put in front
        // when the command tables are built.
        setMember (*osc, m.key, juce::String ("/") + m.key);
    }

    auto* scenes = new juce::DynamicObject();
    for (int scene = 0; scene < numScenes; ++scene)
    {
        auto* s = new juce::DynamicObject();
        s->setProperty ("name", "SCENE " + juce::String (scene + 1));
        for (int slot = 0; slot < slotsPerScene; ++slot)
        {
            s->setProperty ("slot_" + juce::String (slot + 1) + "_name", "SLOT " + juce::String (slot + 1));
            // In the other scenes the preset name is empty, which loadSceneSlot takes as a slot
            // with nothing to load.
            s->setProperty (slotPresetKey (slot), scene == 0 ? juce::String (firstScenePresets[slot]) : juce::String());
        }
        scenes->setProperty ("scene_" + juce::String (scene + 1), juce::var (s));
    }

    auto* document = new juce::DynamicObject();
    document->setProperty ("MIDI", juce::var (midi));
    document->setProperty ("OSC", juce::var (osc));
    document->setProperty ("scenes", juce::var (scenes));
    return juce::var (document);
}

// The false asks for output over several lines, which keeps the file readable for editing by hand.
juce::String toFileText (const juce::var& document) { return juce::JSON::toString (document, false); }

// Tests just the three top-level objects. Single entries may be missing; they are then read as
// empty text.
bool isUsableDocument (const juce::var& document)
{
    return document.getDynamicObject() != nullptr && objectMember (document, "MIDI") != nullptr
           && objectMember (document, "OSC") != nullptr && objectMember (document, "scenes") != nullptr;
}

// The checks run from cheap to costly, and each protects the next: the parser sees nothing but
// valid UTF-8 of limited depth and digit runs. Success is signalled by an empty problem text.
ParsedDocument parseDocument (const void* data, size_t size)
{
    auto* text = static_cast<const char*> (data);
    // A byte-order mark some editors add is not part of the JSON text.
    if (size >= 3 && std::memcmp (text, "\xef\xbb\xbf", 3) == 0)
    {
        text += 3;
        size -= 3;
    }
    // Tested after the mark is removed, so a file holding nothing but the mark counts as empty
    // too.
    if (size == 0)
        return { {}, "the file is empty or missing" };
    // The size is compared first because the casts to int below depend on it. A zero byte is
    // refused since it would end the text early for code that reads up to a terminator.
    if (size > (size_t) std::numeric_limits<int>::max() || std::memchr (text, 0, size) != nullptr
        || ! juce::CharPointer_UTF8::isValidString (text, (int) size))
        return { {}, "the file is not UTF-8 text" };
    if (const char* problem = unsafeForParser (text, size))
        return { {}, problem };

    juce::var parsed;
    const auto result = juce::JSON::parse (juce::String::fromUTF8 (text, (int) size), parsed);
    if (result.failed())
        return { {}, "the file is not JSON (" + result.getErrorMessage() + ")" };
    if (! isUsableDocument (parsed))
        return { {}, "the file has no \"MIDI\", \"OSC\" and \"scenes\" objects" };
    return { parsed, {} };
}

// Adds missing command pairs in place and returns how many steps ran. A second run finds the first
// key of each pair present and changes nothing.
int upgradeDocument (juce::var& document, const std::function<void()>& afterStep)
{
    struct Step
    {
        const char* first;
        const char* second;
    };
    // Commands added by later versions, in pairs; the first member of a pair tells whether the step ran.
    constexpr Step steps[] = { { "chorus", "phaser" }, { "dyn_control", "tap_tempo" } };

    auto* midi = objectMember (document, "MIDI");
    auto* osc = objectMember (document, "OSC");
    if (midi == nullptr || osc == nullptr)
        return 0;

    int applied = 0;
    for (const auto& step : steps)
    {
        // Presence alone counts, so a mapping the user has changed, or set to an empty text, is
        // kept.
        const auto& present = midi->getProperty (step.first);
        if (! (present.isVoid() || present.isUndefined()))
            continue;
        // Both members get their defaults, even if the second one already had a value. A document
        // without "chorus" receives "PC 17" for it and "PC 18" for "phaser".
        for (const char* key : { step.first, step.second })
            for (const auto& m : defaultMappings)
                if (std::strcmp (m.key, key) == 0)
                {
                    setMember (*osc, m.key, juce::String ("/") + m.key);
                    setMember (*midi, m.key, m.midi);
                }
        ++applied;
        // Called once per step while the document is complete up to that step, so the caller can
        // save each stage.
        if (afterStep)
            afterStep();
    }
    return applied;
}

// Scene numbers start at 0 in the code and at 1 in the document: scene 0 reads "scene_1". A
// missing scene gives a void value, from which further lookups yield empty text.
juce::var sceneObject (const juce::var& document, int scene)
{
    return document.getProperty ("scenes", {}).getProperty ("scene_" + juce::String (scene + 1), {});
}

juce::Identifier slotPresetKey (int slot) { return "slot_" + juce::String (slot + 1) + "_preset"; }

juce::String slotPresetName (const juce::var& document, int scene, int slot)
{
    return sceneObject (document, scene).getProperty (slotPresetKey (slot), {}).toString();
}

bool writeFileSafely (const juce::File& target, const juce::String& text)
{
    // The byte count leaves out the terminating zero, which must not reach the file: parseDocument
    // refuses text that contains one.
    return statefiles::writeFileReplacing (target, text.toRawUTF8(), text.getNumBytesAsUTF8());
}
} // namespace stagemode

//======================================================================================================================
void KwPluginAudioProcessor::loadStageModeSettings()
{
    juce::MemoryBlock bytes;
    const bool fileExists = stageModeFile.existsAsFile();
    // The default document is under 30 kB; a file far past that is not one the program wrote.
    if (fileExists)
        statefiles::readRegularFile (stageModeFile, 64 << 20, bytes);

    auto parsed = stagemode::parseDocument (bytes.getData(), bytes.getSize());
    if (parsed.problem.isEmpty())
    {
        stageModeJson = parsed.document;
        stageModeFileKept = false;
        stagemode::upgradeDocument (stageModeJson, [this] {
            if (writeStageModeJsonFile())
                std::puts ("--- UPDATE STAGE MODE JSON FILE DONE ---");
        });
    }
    else
    {
        // The user's file stays as it is, to be mended by hand; until then the program runs on the defaults.
        stageModeJson = stagemode::createDefaultDocument();
        stageModeFileKept = fileExists;
        consoleLog (fileExists ? LogLevel::error : LogLevel::warning,
                    "Stage mode: %s: %s; using the default stage-mode settings%s",
                    stageModeFile.getFullPathName().toRawUTF8(), parsed.problem.toRawUTF8(),
                    fileExists ? " and leaving the file unchanged" : "");
    }

    buildCommandTables();
}

bool KwPluginAudioProcessor::writeStageModeJsonFile()
{
    if (stageModeFileKept)
    {
        consoleLog (LogLevel::warning,
                    "Stage mode: %s could not be read at start-up and is left unchanged; the change is kept until "
                    "the program ends",
                    stageModeFile.getFullPathName().toRawUTF8());
        return false;
    }
    if (stagemode::writeFileSafely (stageModeFile, stagemode::toFileText (stageModeJson)))
        return true;
    consoleLog (LogLevel::error, "Stage mode: writing %s failed; the file is unchanged",
                stageModeFile.getFullPathName().toRawUTF8());
    return false;
}

bool KwPluginAudioProcessor::setSlotPreset (const juce::String& presetName, int slot)
{
    return setSceneProperty (stagemode::slotPresetKey (slot), presetName);
}

bool KwPluginAudioProcessor::setSceneProperty (const juce::Identifier& member, const juce::String& value)
{
    if (auto* scene = stagemode::sceneObject (stageModeJson, currentScene).getDynamicObject())
        scene->setProperty (member, value);
    return writeStageModeJsonFile();
}

void KwPluginAudioProcessor::nextScene()
{
    currentScene = (currentScene + 1) % stagemode::numScenes;
    // A slot belongs to its scene, so the selection is dropped; no preset is loaded until a slot
    // is chosen, and the sound stays as it was.
    currentSlot = -1;
    notifyStageModeListeners();
}

void KwPluginAudioProcessor::previousScene()
{
    // Scene 0 is handled apart because 0 - 1 would give an index outside the scenes.
    currentScene = currentScene == 0 ? stagemode::numScenes - 1 : currentScene - 1;
    currentSlot = -1;
    notifyStageModeListeners();
}

void KwPluginAudioProcessor::loadSceneSlot (int slot)
{
    // Set before the lookup, so the slot counts as selected even when it is empty or its preset
    // cannot be found.
    currentSlot = slot;
    const auto name = stagemode::slotPresetName (stageModeJson, currentScene, slot);
    if (name.isNotEmpty())
    {
        const auto defaultPreset = getDefaultPresetFile();
        // The default preset lies directly in the presets folder, outside the two subfolders
        // searched below, so its name is matched first.
        if (name == defaultPreset.getFileNameWithoutExtension())
        {
            setActivePresetFile (defaultPreset, true, false);
        }
        else
        {
            // Only files directly inside the folders count, so a name can never lead elsewhere.
            const auto findIn = [&name] (const juce::File& folder) {
                // The whole name is compared instead of being built into a path: "Jazz_Clean"
                // matches "Jazz_Clean.xml", and a name with separators matches no entry.
                for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*.xml", juce::File::findFiles))
                    if (entry.getFile().getFileNameWithoutExtension() == name)
                        return entry.getFile();
                return juce::File();
            };
            // The "Factory" folder is searched first, so its preset wins over one of the same name
            // in "User".
            auto preset = findIn (presetsFolder.getChildFile ("Factory"));
            if (preset == juce::File())
                preset = findIn (presetsFolder.getChildFile ("User"));
            // True loads the values at once; false keeps currentSlot, which would otherwise be
            // reset to -1 after being set above.
            if (preset != juce::File())
                setActivePresetFile (preset, true, false);
        }
    }
    // Sent last, so listeners see the new slot and the preset change together.
    notifyStageModeListeners();
}

// A listener must be removed before it is destroyed, because the list keeps plain pointers.
void KwPluginAudioProcessor::addStageModeListener (StageModeListener* listener)
{
    if (listener != nullptr)
        stageModeListeners.add (listener);
}

void KwPluginAudioProcessor::removeStageModeListener (StageModeListener* listener)
{
    stageModeListeners.remove (listener);
}

// Listeners run directly on the calling thread, before the scene or slot method returns.
void KwPluginAudioProcessor::notifyStageModeListeners()
{
    stageModeListeners.call ([] (StageModeListener& l) { l.stageModeChanged(); });
}
