/*
 * Screens saved settings in two passes. First the whole file must be strict XML with the root the
 * framework expects, or it is moved out of the way; this has to happen before a PropertiesFile
 * reads it. Once the table is loaded, removeDamagedValues() tests each entry with isValidValue()
 * and drops those that fail. For the processor state and the audio set-up that test is the decoder
 * itself, so a value that passes also decodes when it is read later. Nothing is held between
 * calls.
 */
#include "host/StandaloneSettingsFile.h"

#include "engine/ConsoleLog.h"
#include "state/StateFormat.h"

namespace juce
{
namespace
{
bool isIntegerText (const String& text)
{
    // One leading minus is allowed: "-12" leaves "12" and passes, while "-" leaves nothing and
    // "--5" leaves "-5", so both fail. Nine digits at most keep the number within an int.
    const auto digits = text.startsWithChar ('-') ? text.substring (1) : text;
    return digits.isNotEmpty() && digits.length() <= 9 && digits.containsOnly ("0123456789");
}

bool isBoolText (const String& text)
{
    return text == "0" || text == "1" || text.equalsIgnoreCase ("true") || text.equalsIgnoreCase ("false");
}

bool isPlainXmlText (const String& text)
{
    const auto* utf8 = text.toRawUTF8();
    const auto length = text.getNumBytesAsUTF8();
    return length > 0 && length <= stateformat::maxTextBytes && stateformat::isValidUtf8 (utf8, length)
           && stateformat::isPlainXmlDocument (utf8, length);
}

void keepBadCopy (const File& file)
{
    // Settings that were never saved have no file to copy. An earlier ".bad" file is replaced, so
    // only the latest damaged one is kept.
    if (file.existsAsFile() && ! file.copyFileTo (StandaloneSettingsFile::badCopyOf (file)))
        consoleLog (2, "Could not keep a copy of the damaged settings file %s", file.getFullPathName().toRawUTF8());
}
} // namespace

PropertiesFile::Options StandaloneSettingsFile::makeOptions (const String& applicationName)
{
    PropertiesFile::Options options;
    options.applicationName = applicationName;
    options.filenameSuffix = ".settings";
    options.osxLibrarySubFolder = "Application Support";
    options.folderName = {};
    options.commonToAllUsers = false;
    options.ignoreCaseOfKeyNames = false;
    options.doNotSave = false;
    // A change is written three seconds later, so a burst of changes shares one save.
    options.millisecondsBeforeSaving = 3000;
    options.storageFormat = PropertiesFile::storeAsXML;
    options.processLock = nullptr;
    return options;
}

File StandaloneSettingsFile::badCopyOf (const File& file)
{
    return file.getSiblingFile (file.getFileName() + ".bad");
}

void StandaloneSettingsFile::setAsideIfUnreadable (const File& file)
{
    if (! file.existsAsFile())
        return;

    MemoryBlock bytes;
    // The size is tested first, so an oversized file is never loaded into memory. When either step
    // fails the bytes must not be looked at, which is why `readable` leads the condition below.
    const bool readable = file.getSize() <= maxFileBytes && file.loadFileAsData (bytes);
    const auto* text = static_cast<const char*> (bytes.getData());
    if (readable && stateformat::isValidUtf8 (text, bytes.getSize())
        && stateformat::isPlainXmlDocument (text, bytes.getSize()))
    {
        // Plain XML, but the framework reads only a PROPERTIES root; another root would be silently dropped.
        if (auto root = parseXML (String::fromUTF8 (text, (int) bytes.getSize())); root != nullptr
                                                                                 && root->getTagName() == "PROPERTIES")
            return;
    }

    consoleLog (2, "The settings file %s is damaged; starting from the defaults", file.getFullPathName().toRawUTF8());
    const auto bad = badCopyOf (file);
    bad.deleteFile();
    // When the move fails, a copy is tried and the original is deleted even if that copy fails
    // too, because a file left here would be opened by the framework.
    if (! file.moveFileTo (bad))
    {
        keepBadCopy (file);
        file.deleteFile();
    }
}

bool StandaloneSettingsFile::isValidValue (const String& key, const String& value)
{
    if (key == shouldMuteInput)
        return isBoolText (value);
    if (key == windowX || key == windowY)
        return isIntegerText (value);
    // An empty text counts as damaged here, as it has no size prefix; for the audio set-up and the
    // last file, empty means nothing was saved.
    if (key == filterState)
    {
        MemoryBlock ignored;
        return decodeFilterState (value, ignored);
    }
    if (key == audioSetup)
        return value.isEmpty() || parseAudioSetup (value) != nullptr;
    if (key == lastStateFile)
        return value.isEmpty() || File::isAbsolutePath (value);
    return true;
}

void StandaloneSettingsFile::removeDamagedValues (PropertiesFile& settings)
{
    // Both lists are copies, so keys[i] and values[i] stay paired whatever is removed later.
    const auto keys = settings.getAllProperties().getAllKeys();
    const auto values = settings.getAllProperties().getAllValues();
    StringArray damaged;
    for (int i = 0; i < keys.size(); ++i)
        if (! isValidValue (keys[i], values[i]))
            damaged.add (keys[i]);
    if (damaged.isEmpty())
        return;

    consoleLog (2, "Settings of the wrong kind are ignored: %s", damaged.joinIntoString (", ").toRawUTF8());
    // The copy comes before the removals, since each removal leads to a save that overwrites the
    // damaged file.
    keepBadCopy (settings.getFile());
    for (const auto& key : damaged)
        settings.removeValue (key);
}

bool StandaloneSettingsFile::decodeFilterState (const String& text, MemoryBlock& destination)
{
    destination.reset();
    // The first dot ends the decimal byte count; later dots belong to the payload, whose alphabet
    // includes the dot. A missing dot gives -1 and an empty count gives 0. At most nine digits are
    // accepted.
    const int dot = text.indexOfChar ('.');
    if (dot <= 0 || dot > 9)
        return false;
    const auto prefix = text.substring (0, dot);
    if (! prefix.containsOnly ("0123456789"))
        return false;
    const int64 size = prefix.getLargeIntValue();
    // Checked before decoding, because the framework sizes its block from this number.
    if (size > maxFilterStateBytes)
        return false;

    // The framework's writer emits exactly one character of its own alphabet per six bits.
    const auto payload = text.substring (dot + 1);
    // The division rounds up: 5 bytes are 40 bits, and (40 + 5) / 6 gives 7 characters.
    if (payload.length() != (int) ((size * 8 + 5) / 6)
        || ! payload.containsOnly (".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+"))
        return false;

    if (! destination.fromBase64Encoding (text) || (int64) destination.getSize() != size)
    {
        destination.reset();
        return false;
    }
    return true;
}

std::unique_ptr<XmlElement> StandaloneSettingsFile::parseAudioSetup (const String& text)
{
    if (! isPlainXmlText (text))
        return {};
    auto xml = parseXML (text);
    if (xml == nullptr || xml->getTagName() != "DEVICESETUP")
        return {};
    return xml;
}
} // namespace juce
