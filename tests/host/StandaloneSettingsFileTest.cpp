#include "host/StandaloneSettingsFile.h"

#include "state/PresetFile.h"
#include "support/FifoInPlace.h"

#include <gtest/gtest.h>

namespace
{
using Keys = juce::StandaloneSettingsFile;

TEST (StandaloneSettingsFile, OptionsNameTheFileAfterTheProgram)
{
    const auto options = Keys::makeOptions ("VESKA");
    EXPECT_EQ (options.getDefaultFile(),
               juce::File ("~").getChildFile (".VESKA").getChildFile ("VESKA.settings"));
    EXPECT_FALSE (options.ignoreCaseOfKeyNames);
    EXPECT_EQ (options.millisecondsBeforeSaving, 3000);
    EXPECT_EQ (options.storageFormat, juce::PropertiesFile::storeAsXML);
}

TEST (StandaloneSettingsFile, FilterStateDecodesOnlyWhatTheEncoderWrites)
{
    juce::Random random (7);
    // Three bytes fill four six-bit characters exactly, so sizes 1 to 6 meet each remainder twice:
    // 1 byte takes 2 characters, 2 bytes take 3 and 3 bytes take 4.
    for (const int size : { 1, 2, 3, 4, 5, 6, 100, 3601 })
    {
        juce::MemoryBlock original ((size_t) size);
        random.fillBitsRandomly (original.getData(), original.getSize());
        juce::MemoryBlock decoded;
        ASSERT_TRUE (Keys::decodeFilterState (original.toBase64Encoding(), decoded)) << size;
        EXPECT_EQ (decoded, original) << size;
    }

    const auto valid = juce::MemoryBlock ("abcdef", 6).toBase64Encoding();
    // The valid text is "6." and 8 characters, as 48 bits make 8 groups of six; its variants are
    // one character too long or short, lose the dot, hold a foreign character or sign the size.
    // The 16777217 case has the right length (16777217 * 8 / 6, rounded up, is 22369623), so a
    // length check alone would pass it.
    for (const auto& text : { juce::String ("-1.x"), juce::String ("-1."), juce::String ("4294967295.AAAA"),
                              juce::String ("16777217.") + juce::String::repeatedString ("A", 22369623),
                              juce::String ("100.AB"), valid + "A", valid.dropLastCharacters (1),
                              valid.replaceCharacter ('.', ','), valid.substring (0, 3) + "!" + valid.substring (4),
                              juce::String ("+6.") + valid.fromFirstOccurrenceOf (".", false, false),
                              juce::String (""), juce::String (".") })
    {
        // Starts non-empty, so a refusal has to clear the block and not just leave it untouched.
        juce::MemoryBlock decoded ("left over", 9);
        EXPECT_FALSE (Keys::decodeFilterState (text, decoded)) << text.substring (0, 40);
        EXPECT_TRUE (decoded.isEmpty());
    }
}

TEST (StandaloneSettingsFile, ValuesOfTheWrongKindAreRecognised)
{
    struct Case
    {
        const char* key;
        const char* value;
        bool valid;
    };
    for (const auto& c : { Case { "shouldMuteInput", "1", true }, Case { "shouldMuteInput", "false", true },
                           Case { "shouldMuteInput", "maybe", false }, Case { "shouldMuteInput", "", false },
                           Case { "windowX", "-40", true }, Case { "windowY", "1200", true },
                           Case { "windowX", "abc", false }, Case { "windowY", "12.5", false },
                           Case { "windowX", "99999999999", false }, Case { "filterState", "-1.x", false },
                           Case { "audioSetup", "", true },
                           Case { "audioSetup", "<DEVICESETUP deviceType=\"JACK\"/>", true },
                           Case { "audioSetup", "<OTHER/>", false }, Case { "audioSetup", "DEVICESETUP", false },
                           Case { "audioSetup", "<DEVICESETUP><?x?></DEVICESETUP>", false },
                           Case { "lastStateFile", "/home/user/Documents/a.state", true },
                           Case { "lastStateFile", "", true }, Case { "lastStateFile", "relative/a.state", false },
                           Case { "someOtherKey", "anything", false }, Case { "foreign", "", false } })
        EXPECT_EQ (Keys::isValidValue (c.key, c.value), c.valid) << c.key << " = " << c.value;
}

class SettingsFileOnDisk : public ::testing::Test
{
protected:
    // Both tests use the same folder, so a bad copy left by one would upset the other's check that
    // none exists.
    void TearDown() override { folder.deleteRecursively(); }

    juce::File write (const void* data, size_t size)
    {
        folder.createDirectory();
        file.replaceWithData (data, size);
        return file;
    }

    // In the test process's own HOME: processes running side by side share the temporary folder.
    juce::File folder =
        juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("settings-on-disk");
    juce::File file = folder.getChildFile ("VESKA.settings");
};

TEST_F (SettingsFileOnDisk, UnreadableFilesAreSetAsideWhole)
{
    // The cases fail at different points: no XML, bytes that are not UTF-8, a processing
    // instruction, a missing end tag, another root. The last gives its length because a plain
    // literal would stop at the first NUL.
    const std::string cases[] = {
        "garbage \x01\x02 not xml at all",
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES><VALUE name=\"a\" val=\"\xff\xfe\"/></PROPERTIES>",
        "<PROPERTIES><VALUE name=\"a\" val=\"1\"><?x y?></VALUE></PROPERTIES>",
        "<PROPERTIES><VALUE name=\"a\" val=\"1\"/>",
        "<OTHER><VALUE name=\"a\" val=\"1\"/></OTHER>",
        std::string ("PROP\0\0\0\0", 8),
    };
    // The folder is not cleared between cases, so the bytes kept must be those of the latest case
    // although earlier ones were set aside before it.
    for (const auto& bytes : cases)
    {
        SCOPED_TRACE (bytes);
        write (bytes.data(), bytes.size());
        Keys::setAsideIfUnreadable (file);
        EXPECT_FALSE (file.exists());
        juce::MemoryBlock kept;
        ASSERT_TRUE (Keys::badCopyOf (file).loadFileAsData (kept));
        EXPECT_EQ (kept, juce::MemoryBlock (bytes.data(), bytes.size()));
    }
}

TEST_F (SettingsFileOnDisk, ReadableFileIsLeftAndWrongKindsAndForeignKeysReadAsAbsent)
{
    // The framework parses every value again when it saves; a foreign value like these made that parse loop for
    // ever.
    const juce::String text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<PROPERTIES>\r\n"
                              "  <VALUE name=\"foreign\" val=\"&lt;A&gt;&lt;?x y?&gt;t&lt;/A&gt;\"/>\r\n"
                              "  <VALUE name=\"other\" val=\"&lt;B&gt;&lt;?p q?&gt;u&lt;/B&gt;\"/>\r\n"
                              "  <VALUE name=\"windowX\" val=\"abc\"/>\r\n"
                              "  <VALUE name=\"windowY\" val=\"120\"/>\r\n"
                              "  <VALUE name=\"filterState\" val=\"-1.x\"/>\r\n"
                              "  <VALUE name=\"audioSetup\">\r\n    <DEVICESETUP deviceType=\"JACK\"/>\r\n  </VALUE>\r\n"
                              "</PROPERTIES>\r\n";
    write (text.toRawUTF8(), text.getNumBytesAsUTF8());
    Keys::setAsideIfUnreadable (file);
    ASSERT_TRUE (file.existsAsFile());
    EXPECT_FALSE (Keys::badCopyOf (file).exists());

    auto options = Keys::makeOptions ("VESKA");
    juce::PropertiesFile settings (file, options);
    Keys::removeDamagedValues (settings);
    ASSERT_FALSE (settings.containsKey ("foreign"));
    ASSERT_FALSE (settings.containsKey ("other"));
    EXPECT_FALSE (settings.containsKey (Keys::windowX));
    EXPECT_FALSE (settings.containsKey (Keys::filterState));
    EXPECT_EQ (settings.getIntValue (Keys::windowY), 120);
    EXPECT_NE (Keys::parseAudioSetup (settings.getValue (Keys::audioSetup)), nullptr);
    EXPECT_EQ (Keys::badCopyOf (file).loadFileAsString(), text) << "the damaged file is kept before it is rewritten";

    ASSERT_TRUE (settings.save());
    EXPECT_EQ (juce::PropertiesFile (file, options).getAllProperties().getAllKeys(),
               juce::StringArray ({ Keys::windowY, Keys::audioSetup }));
}

TEST_F (SettingsFileOnDisk, FifoInPlaceOfTheFileIsSetAsideWithoutWaiting)
{
    testutil::FifoInPlace fifo (file);
    ASSERT_TRUE (fifo.isMade());
    EXPECT_TRUE (fifo.finishesWithin ([&] { Keys::setAsideIfUnreadable (file); }, std::chrono::seconds (5)));
    EXPECT_FALSE (fifo.isStillThere());
    EXPECT_FALSE (file.exists()) << "the framework then starts from an empty table";
}

TEST_F (SettingsFileOnDisk, DamagedFileKeepsEveryValueThatStillReads)
{
    const std::string header = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<PROPERTIES>\n";
    const std::string setup = "  <VALUE name=\"audioSetup\">\n    <DEVICESETUP deviceType=\"JACK\" "
                              "audioOutputDeviceName=\"system\"/>\n  </VALUE>\n";
    const std::string values = "  <VALUE name=\"shouldMuteInput\" val=\"0\"/>\n"
                               "  <VALUE name=\"foreign\" val=\"kept nowhere\"/>\n"
                               "  <VALUE name=\"windowX\" val=\"40\"/>\n";
    const std::string last = "  <VALUE name=\"windowY\" val=\"120\"/>\n</PROPERTIES>\n";
    struct Case
    {
        const char* name;
        std::string bytes;
        bool windowYKept;
    };
    const Case cases[] = {
        { "cut inside the last value", header + setup + values + last.substr (0, 20), false },
        { "garbage after the root", header + setup + values + last + "\xff\xfe\x01 stray <", true },
        { "bytes damaged at the end", header + setup + values + last.substr (0, last.size() - 9) + "\x02\xc3(S>",
          true },
        { "a damaged value among good ones", header + setup + values + "  <VALUE name=\"lastStateFile\" val=\"\xff\"/>\n" + last,
          true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        write (c.bytes.data(), c.bytes.size());
        Keys::setAsideIfUnreadable (file);
        juce::MemoryBlock kept;
        ASSERT_TRUE (Keys::badCopyOf (file).loadFileAsData (kept));
        EXPECT_EQ (kept, juce::MemoryBlock (c.bytes.data(), c.bytes.size()));

        juce::PropertiesFile settings (file, Keys::makeOptions ("VESKA"));
        const auto parsed = Keys::parseAudioSetup (settings.getValue (Keys::audioSetup));
        ASSERT_NE (parsed, nullptr);
        EXPECT_EQ (parsed->getStringAttribute ("deviceType"), "JACK");
        EXPECT_FALSE (settings.getBoolValue (Keys::shouldMuteInput, true));
        EXPECT_EQ (settings.getIntValue (Keys::windowX, -100), 40);
        EXPECT_EQ (settings.getIntValue (Keys::windowY, -100), c.windowYKept ? 120 : -100);
        EXPECT_FALSE (settings.containsKey ("foreign"));
        EXPECT_FALSE (settings.containsKey (Keys::lastStateFile));
        Keys::badCopyOf (file).deleteFile();
    }
}

TEST_F (SettingsFileOnDisk, StaleTemporaryFilesOfKilledSavesAreRemoved)
{
    struct Case
    {
        const char* path;
        bool old;
        bool removed;
    };
    const Case cases[] = {
        { "VESKA_temp1a2b3c4d.settings", true, true }, { "Presets/User/.Kill_temp5f.xml", true, true },
        { "Presets/.StageMode_tempffffffff.json", true, true },
        { "VESKA_temp99.settings", false, false },      // perhaps another instance saving now
        { "Presets/User/Kill_tempo.xml", true, false }, // a preset, not a temporary file
        { "Presets/User/.Kill_temp5f.xml.keep", true, false },
        { "VESKA.settings", true, false },
    };
    for (const auto& c : cases)
    {
        const auto f = folder.getChildFile (c.path);
        ASSERT_TRUE (f.getParentDirectory().createDirectory());
        ASSERT_TRUE (f.replaceWithText ("x"));
        if (c.old)
            ASSERT_TRUE (f.setLastModificationTime (juce::Time::getCurrentTime() - juce::RelativeTime::minutes (5)));
    }
    statefiles::removeStaleTemporaryFiles (folder, ".*_temp*", true);
    statefiles::removeStaleTemporaryFiles (folder, "VESKA_temp*.settings", false);
    for (const auto& c : cases)
        EXPECT_EQ (folder.getChildFile (c.path).exists(), ! c.removed) << c.path;
}
} // namespace
