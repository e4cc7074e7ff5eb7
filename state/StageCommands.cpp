#include "state/StageCommands.h"

#include "engine/ConsoleLog.h"
#include "engine/KwPluginAudioProcessor.h"
#include "state/StageMode.h"

#include <atomic>
#include <limits>

namespace
{
std::atomic<int> oscPort { 9093 };
const juce::String oscRoot ("/VESKA");

// The switches of commands 11 to 18, in command order.
constexpr const char* toggledParameters[] = { "isCompOn",  "isOverdriveOn", "ch1orCh2",  "isDelayOn",
                                              "isReverbOn", "isChorusOn",    "isPhaserOn", "isDynControlOn" };
// Command 11 reads entry 0 of toggledParameters and command 18 entry 7, so a switch added in the
// middle would shift the ones after it.
constexpr int firstToggleCommand = 11;
constexpr int dynControlCommand = 18;
} // namespace

StageModeTables buildStageModeTables (const juce::var& document, const juce::StringArray& commandIds)
{
    StageModeTables tables;
    const auto osc = document.getProperty ("OSC", {});
    const auto midi = document.getProperty ("MIDI", {});
    // Each pass adds one entry to every list except `refused`, which keeps index i equal to the
    // command number. With the OSC text "/delay" the address becomes "/VESKA/delay" and the column
    // text "/VESKA/delay 1".
    for (int i = 0; i < commandIds.size(); ++i)
    {
        const juce::Identifier key (commandIds[i]);
        const auto address = oscRoot + osc.getProperty (key, {}).toString();
        tables.oscAddresses.add (address);
        tables.commandMappingTexts.add (address + " 1");
        try
        {
            // Built just for its check: the constructor throws OSCFormatError when the text is no
            // valid address.
            juce::ignoreUnused (juce::OSCAddress (address));
            tables.listenAddresses.add (address);
        }
        catch (const juce::OSCFormatError&)
        {
            // The empty entry holds the place, so the addresses after it keep their command
            // numbers.
            tables.listenAddresses.add ({});
            tables.refused.add (address);
        }
        tables.midiMapping.setFromText (i, midi.getProperty (key, {}).toString());
    }
    return tables;
}

int stageCommandOscPort() noexcept { return oscPort.load(); }

void setStageCommandOscPort (int port) noexcept { oscPort.store (port); }

//======================================================================================================================
void KwPluginAudioProcessor::buildCommandTables()
{
    // Another program (or another instance) may hold the port: the stage commands then only come by MIDI.
    const int port = oscPort.load();
    if (! oscReceiver.isConnected() && ! oscReceiver.connect (port))
        consoleLog (LogLevel::warning, "OSC: UDP port %d is not available; no OSC stage commands", port);

    auto tables = buildStageModeTables (stageModeJson, commandIds);
    oscAddresses = std::move (tables.oscAddresses);
    commandMappingTexts = std::move (tables.commandMappingTexts);
    midiMapping = tables.midiMapping;
    // Addresses of an earlier table stop running commands here.
    oscReceiver.setAddresses (tables.listenAddresses);
    for (const auto& address : tables.refused)
        consoleLog (LogLevel::warning,
                    "Stage mode: \"%s\" is not a valid OSC address; that command does not listen to OSC",
                    address.toRawUTF8());
}

void KwPluginAudioProcessor::executeStageCommand (int index)
{
    switch (index)
    {
        case 0:
            nextScene();
            break;
        case 1:
            previousScene();
            break;
        case 2:
        case 3:
        case 4:
        case 5:
        case 6:
        case 7:
            // Commands 2 to 7 select slots 0 to 5 of the current scene.
            loadSceneSlot (index - 2);
            break;
        case 8:
            // -1 means no slot is selected, as after a scene change, so there is nothing to step
            // on from.
            if (currentSlot == -1)
                break;
            if (currentSlot == stagemode::slotsPerScene - 1)
            {
                // nextScene resets currentSlot to -1, so the slot has to be loaded after it.
                // Listeners are told twice here, once by each call.
                nextScene();
                loadSceneSlot (0);
            }
            else
            {
                loadSceneSlot (currentSlot + 1);
            }
            break;
        case 9:
            if (currentSlot == -1)
                break;
            if (currentSlot == 0)
            {
                previousScene();
                // Stepping back from slot 0 lands on the last slot of the scene before, the mirror
                // image of command 8.
                loadSceneSlot (stagemode::slotsPerScene - 1);
            }
            else
            {
                loadSceneSlot (currentSlot - 1);
            }
            break;
        case 10:
            if (currentPage != 0)
            {
                currentPage = 0;
                setParameterValue ("fxVisible", 0.0f);
            }
            else
            {
                currentPage = 1;
                setParameterValue ("fxVisible", 1.0f / 3.0f);
            }
            repaintEditor();
            break;
        case 11:
        case 12:
        case 13:
        case 14:
        case 15:
        case 16:
        case 17:
        case 18:
            // Any value other than exactly 0 counts as on and goes to 0. Command 13, for example,
            // reads entry 2 and flips "ch1orCh2".
            if (auto* parameter = apvts.getParameter (toggledParameters[index - firstToggleCommand]))
                setParameterValue (parameter->paramID, parameter->getValue() == 0.0f ? 1.0f : 0.0f);
            if (index == dynControlCommand)
                repaintEditor();
            break;
        case 19:
            tapTempo();
            break;
        default:
            break;
    }
}

// Takes a value in the host's 0 to 1 range, not in the parameter's own units. The gesture calls
// around the change let a host record it as one complete edit; an unknown ID changes nothing.
void KwPluginAudioProcessor::setParameterValue (const juce::String& parameterId, float normalisedValue)
{
    if (auto* parameter = apvts.getParameter (parameterId))
    {
        parameter->beginChangeGesture();
        parameter->setValueNotifyingHost (normalisedValue);
        parameter->endChangeGesture();
    }
}

void KwPluginAudioProcessor::tapTempo()
{
    const double now = juce::Time::getMillisecondCounterHiRes();
    // The tempo of the interval before this one. Taps at 0, 500 and 1020 ms give 120 here and
    // about 115.4 for the new interval; they differ by less than 10, so the result is their mean,
    // about 117.7.
    const double previous = 60000.0 / (delay.lastTapMs - delay.previousTapMs);
    double bpm = 60000.0 / (now - delay.lastTapMs);
    // While the tapping is steady, two intervals make a calmer tempo than one.
    if (std::abs (previous - bpm) < 10.0)
        bpm = (bpm + previous) / 2.0;
    // The times move on before the range test below, so a tap that sets no tempo still serves as
    // the start of the next interval.
    delay.previousTapMs = delay.lastTapMs;
    delay.lastTapMs = now;

    // The first tap after a pause only starts the measurement.
    if (! (bpm >= 40.0))
        return;
    bpm = juce::jmin (bpm, 180.0);
    // Maps 40 to 180 bpm onto 0 to 1: 110 bpm gives 70 / 140 = 0.5.
    setParameterValue ("delayBpm", (float) ((bpm - 40.0) / 140.0));
}

void KwPluginAudioProcessor::repaintEditor()
{
    if (auto* editor = getActiveEditor())
        editor->repaint();
}

void KwPluginAudioProcessor::handleMidiMessage (const juce::MidiMessage& message)
{
    // A MIDI clock or active sensing stream must neither end learning nor run a command.
    if (message.getRawDataSize() > 0 && message.getRawData()[0] >= 0xF8)
        return;

    if (midiLearnCommand == -1)
    {
        const int command = midiMapping.findCommand (message);
        if (command != -1)
            executeStageCommand (command);
        return;
    }

    // Only this event is learned; the rest of the batch runs commands as usual.
    const int learned = midiLearnCommand;
    // Cleared before the range check, so learning ends with this message even when the command
    // number is out of range.
    midiLearnCommand = -1;
    if (learned < 0 || learned >= commandIds.size())
        return;
    learnMidiMapping (learned, message);
}

void KwPluginAudioProcessor::learnMidiMapping (int learned, const juce::MidiMessage& message)
{
    const auto kind = classifyMidiMessage (message);
    // Stays -1 when no other command has to give up its number. A message of no known kind leaves
    // the table alone, and the existing mapping is written out again below.
    int displaced = -1;
    if (kind != -1)
    {
        // The command that answered this message so far moves past the largest number in use for the kind.
        displaced = midiMapping.findCommand (message);
        // The lookup must come before the learned mapping is set, or it could find the learned
        // command itself. If the largest number in use is 19, the displaced command gets 20. The
        // test for the largest int avoids a signed overflow.
        if (displaced != -1)
        {
            const int largest = midiMapping.largestNumber (kind);
            midiMapping.set (displaced, kind, largest == std::numeric_limits<int>::max() ? largest : largest + 1);
        }
        // Set last, so that when the displaced and the learned command are the same one, the
        // learned number wins over the moved one.
        midiMapping.set (learned, kind, midiMessageNumber (message, kind));
    }

    // The object is shared by reference, so setting a property here changes stageModeJson itself.
    if (auto* midi = stageModeJson.getProperty ("MIDI", {}).getDynamicObject())
    {
        midi->setProperty (commandIds[learned], midiMapping.mappingText (learned, true));
        if (displaced != -1 && displaced != learned)
            midi->setProperty (commandIds[displaced], midiMapping.mappingText (displaced, true));
    }
    // The new mapping already works in memory, so a failed write does not undo it.
    writeStageModeJsonFile();
    repaintEditor();
}
