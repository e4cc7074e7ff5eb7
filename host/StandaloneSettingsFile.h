#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace juce
{
// The application's settings file: the framework's PropertiesFile in XML, in the user's settings folder
// (~/.VESKA/VESKA.settings on Linux), keys case-sensitive. The file comes from outside the program and the
// framework's XML reader is not safe on damaged text, so it is checked before the framework opens it: a file or
// value that is damaged gives the value of an absent key, and the damaged file is kept beside it as ".bad".
struct StandaloneSettingsFile
{
    static constexpr const char* audioSetup = "audioSetup";
    static constexpr const char* shouldMuteInput = "shouldMuteInput";
    static constexpr const char* filterState = "filterState";
    static constexpr const char* lastStateFile = "lastStateFile";
    static constexpr const char* windowX = "windowX";
    static constexpr const char* windowY = "windowY";

    // A saved processor state is a few kilobytes; the prefix of a "filterState" may not claim more than this.
    static constexpr int maxFilterStateBytes = 16 << 20;
    static constexpr int64 maxFileBytes = 64 << 20;

    static PropertiesFile::Options makeOptions (const String& applicationName);

    // Moves a file that is not a plain, readable XML settings document aside (to ".bad"), so the framework starts
    // afresh, and writes in its place the values of that file that still read whole and are of the right kind.
    // A FIFO or another file that is not regular is set aside unread. Call before the framework opens the file.
    static void setAsideIfUnreadable (const File& file);

    // Removes every value of a key the program does not write and every value of the wrong kind (each then reads
    // as absent), after keeping a copy of the file as ".bad" when there was one. The removal is saved with the
    // next save.
    static void removeDamagedValues (PropertiesFile& settings);

    // True when `value` is what `key` may hold; false for every key the program does not write.
    static bool isValidValue (const String& key, const String& value);

    // Decodes a "filterState" text; false, with `destination` left empty, unless the text is exactly what
    // MemoryBlock::toBase64Encoding writes for a block of at most maxFilterStateBytes.
    static bool decodeFilterState (const String& text, MemoryBlock& destination);

    // The "audioSetup" element, or null when the value is empty or not a DEVICESETUP element.
    static std::unique_ptr<XmlElement> parseAudioSetup (const String& text);

    static File badCopyOf (const File& file);

};
} // namespace juce
