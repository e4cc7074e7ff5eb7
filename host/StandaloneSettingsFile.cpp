#include "host/StandaloneSettingsFile.h"

#include "engine/ConsoleLog.h"
#include "state/PresetFile.h"
#include "state/StateFormat.h"

#include <string_view>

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
    MemoryBlock bytes;
    if (statefiles::readRegularFile (file, StandaloneSettingsFile::maxFileBytes, bytes)
        && ! statefiles::writeFileReplacing (StandaloneSettingsFile::badCopyOf (file), bytes.getData(), bytes.getSize()))
        consoleLog (LogLevel::error, "Could not keep a copy of the damaged settings file %s",
                    file.getFullPathName().toRawUTF8());
}

// The name and value of one VALUE element, read the way the framework reads them; empty when the element is not
// plain XML.
std::pair<String, String> readValueElement (std::string_view element)
{
    if (! stateformat::isValidUtf8 (element.data(), element.size())
        || ! stateformat::isPlainXmlDocument (element.data(), element.size()))
        return {};
    const auto xml = parseXML (String::fromUTF8 (element.data(), (int) element.size()));
    if (xml == nullptr || xml->getTagName() != "VALUE")
        return {};
    const auto* child = xml->getFirstChildElement();
    return { xml->getStringAttribute ("name"),
             child != nullptr ? child->toString (XmlElement::TextFormat().singleLine().withoutHeader())
                              : xml->getStringAttribute ("val") };
}

// Every VALUE element of a damaged file that still reads whole on its own, holding a value the program may use.
StringPairArray salvageValues (std::string_view text)
{
    StringPairArray values (false);
    constexpr std::string_view open = "<VALUE", close = "</VALUE>";
    for (auto start = text.find (open); start != std::string_view::npos;)
    {
        const auto next = text.find (open, start + open.size());
        const auto chunk = text.substr (start, next == std::string_view::npos ? std::string_view::npos : next - start);
        // The framework writes either <VALUE name=".." val=".."/> or <VALUE name=".."><CHILD/></VALUE>.
        auto end = chunk.find ('>');
        if (end != std::string_view::npos && chunk[end - 1] != '/')
            if (end = chunk.find (close); end != std::string_view::npos)
                end += close.size() - 1;
        if (end != std::string_view::npos)
        {
            const auto [key, value] = readValueElement (chunk.substr (0, end + 1));
            if (key.isNotEmpty() && StandaloneSettingsFile::isValidValue (key, value))
                values.set (key, value);
        }
        start = next;
    }
    return values;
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

    // Anything but a regular file (a FIFO would block every read) is set aside unread.
    MemoryBlock bytes;
    const bool readable = statefiles::readRegularFile (file, maxFileBytes, bytes);
    const auto* text = static_cast<const char*> (bytes.getData());
    if (readable && stateformat::isValidUtf8 (text, bytes.getSize())
        && stateformat::isPlainXmlDocument (text, bytes.getSize()))
    {
        // Plain XML, but the framework reads only a PROPERTIES root; another root would be silently dropped.
        if (auto root = parseXML (String::fromUTF8 (text, (int) bytes.getSize())); root != nullptr
                                                                                 && root->getTagName() == "PROPERTIES")
            return;
    }

    consoleLog (LogLevel::error, "The settings file %s is damaged; keeping what can still be read",
                file.getFullPathName().toRawUTF8());
    const auto bad = badCopyOf (file);
    bad.deleteFile();
    if (! file.moveFileTo (bad))
    {
        keepBadCopy (file);
        file.deleteFile();
    }

    // A few damaged bytes should not cost the device set-up and the window position with them.
    const auto salvaged = salvageValues (std::string_view (text, readable ? bytes.getSize() : 0));
    if (salvaged.size() == 0)
        return;
    auto options = makeOptions (file.getFileNameWithoutExtension());
    options.millisecondsBeforeSaving = -1;
    PropertiesFile rewritten (file, options);
    for (int i = 0; i < salvaged.size(); ++i)
        rewritten.setValue (salvaged.getAllKeys()[i], salvaged.getAllValues()[i]);
    if (! rewritten.save())
        consoleLog (LogLevel::error, "Could not write the values kept from %s", file.getFullPathName().toRawUTF8());
}

bool StandaloneSettingsFile::isValidValue (const String& key, const String& value)
{
    if (key == shouldMuteInput)
        return isBoolText (value);
    if (key == windowX || key == windowY)
        return isIntegerText (value);
    if (key == filterState)
    {
        MemoryBlock ignored;
        return decodeFilterState (value, ignored);
    }
    if (key == audioSetup)
        return value.isEmpty() || parseAudioSetup (value) != nullptr;
    if (key == lastStateFile)
        return value.isEmpty() || File::isAbsolutePath (value);
    // A key the program never writes is never read either, and the framework parses every value again on each
    // save: a foreign value such as "<A><?x y?>t</A>" would make that parse loop for ever.
    return false;
}

void StandaloneSettingsFile::removeDamagedValues (PropertiesFile& settings)
{
    const auto keys = settings.getAllProperties().getAllKeys();
    const auto values = settings.getAllProperties().getAllValues();
    StringArray damaged;
    for (int i = 0; i < keys.size(); ++i)
        if (! isValidValue (keys[i], values[i]))
            damaged.add (keys[i]);
    if (damaged.isEmpty())
        return;

    consoleLog (LogLevel::error, "Settings of the wrong kind are ignored: %s",
                damaged.joinIntoString (", ").toRawUTF8());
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
