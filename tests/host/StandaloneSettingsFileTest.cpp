/*
 * Checks how the standalone program's settings file is named, judged and repaired. Values are
 * first tested as plain strings: the filter state decoder and the per-key check decide what counts
 * as damaged. The fixture then writes real files to a temporary folder and runs
 * setAsideIfUnreadable before a PropertiesFile opens the file, and removeDamagedValues once it is
 * open. Both leave the original content under the name that badCopyOf gives.
 */
#include "host/StandaloneSettingsFile.h"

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
    // An empty value is fine for audioSetup and lastStateFile but not for shouldMuteInput. Window
    // positions may be negative, yet must be whole and fit an int, which 99999999999 does not. A
    // key the check does not know passes.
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
                           Case { "someOtherKey", "anything", true } })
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

    juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("settings-on-disk");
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

TEST_F (SettingsFileOnDisk, ReadableFileIsLeftAndWrongKindsReadAsAbsent)
{
    const juce::String text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<PROPERTIES>\r\n"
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
    // Local to the test body, so its destructor, which saves pending changes, runs before TearDown
    // deletes the folder.
    juce::PropertiesFile settings (file, options);
    Keys::removeDamagedValues (settings);
    EXPECT_FALSE (settings.containsKey (Keys::windowX));
    EXPECT_FALSE (settings.containsKey (Keys::filterState));
    EXPECT_EQ (settings.getIntValue (Keys::windowY), 120);
    EXPECT_NE (Keys::parseAudioSetup (settings.getValue (Keys::audioSetup)), nullptr);
    EXPECT_EQ (Keys::badCopyOf (file).loadFileAsString(), text) << "the damaged file is kept before it is rewritten";
}
} // namespace
