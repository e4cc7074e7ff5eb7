#include "engine/dsp/KwAudioFx.h"

#include "engine/ConsoleLog.h"

#include <utility>

const char* fxTypeText (int32_t type) noexcept
{
    // Indexed by the FxType value, so the order must follow the enum: 3 gives "Comp".
    static const char* const texts[] = { "Amp", "Cab", "Drive", "Comp", "EQ", "Mod", "Delay", "Reverb", "Misc" };
    return type >= 0 && type < (int32_t) std::size (texts) ? texts[type] : "";
}

template <typename Sample>
KwAudioFx<Sample>::KwAudioFx() : layout ("standard")
{
    // Added by the base constructor, so "enable" comes first in every unit's list.
    controls.emplace_back ("enable", "Enable", true, &enabled);
}

// The base versions of prepare, reset and process do nothing, so a unit without its own process
// leaves the audio unchanged.
template <typename Sample>
void KwAudioFx<Sample>::prepare (double, int)
{
}

template <typename Sample>
void KwAudioFx<Sample>::reset()
{
}

template <typename Sample>
void KwAudioFx<Sample>::process (Sample**, int, int)
{
}

template <typename Sample>
bool KwAudioFx<Sample>::isStereo()
{
    return false;
}

template <typename Sample>
void KwAudioFx<Sample>::applySetting (const std::string& controlId, const FxJson& value)
{
    if (controlId == "enable")
        applyToggle ("Enable", enabled, value);
}

template <typename Sample>
void KwAudioFx<Sample>::applyToggle (const char* label, KwRelaxed<bool>& flag, const FxJson& value)
{
    const bool on = value.get<bool>();
    consoleLog (LogLevel::info, "Setting %s %s: %i", name.c_str(), label, on ? 1 : 0);
    flag = on;
}

// Call it before applyDefaults, because toggle settings print the unit's name in the log.
template <typename Sample>
void KwAudioFx<Sample>::setIdentity (std::string unitId, std::string unitName, std::string shortName,
                                     int32_t category, std::string text)
{
    id = std::move (unitId);
    name = std::move (unitName);
    nameShort = std::move (shortName);
    type = category;
    description = std::move (text);
    vendor = "KWEL";
}

// applySetting is virtual, and during construction a call reaches only the class whose constructor
// is running. Call this from the final unit's constructor; from KwModulationFx's it would run into
// the pure virtual setters.
template <typename Sample>
void KwAudioFx<Sample>::applyDefaults()
{
    // Indexing, with the size read again on each pass, keeps the loop valid even if a setting were
    // to extend the list.
    for (size_t i = 0; i < controls.size(); ++i)
    {
        const auto controlId = controls[i].id;
        const auto value = controls[i].defaultValue;
        applySetting (controlId, value);
    }
}

template <typename Sample>
std::string KwAudioFx<Sample>::describe()
{
    FxJson document;
    document["id"] = id;
    document["name"] = name;
    document["nameShort"] = nameShort;
    document["type"] = fxTypeText (type);
    document["vendor"] = vendor;
    document["description"] = description;
    document["layout"] = layout;

    auto list = FxJson::array();
    for (const auto& c : controls)
    {
        FxJson control;
        control["id"] = c.id;
        control["label"] = c.label;
        control["type"] = fxControlKindText (c.kind);
        control["default"] = c.defaultValue;
        // Kinds without a case here, such as a toggle, are described by the four common members
        // alone.
        switch (c.kind)
        {
            case fxKnob:
            case fxKnobLarge:
            case fxSliderVertical:
                control["min"] = c.min;
                control["max"] = c.max;
                control["unit"] = c.unit;
                // Replaces the default written above with its float value widened to double, so
                // 0.3 goes out as about 0.3000000119, the number the unit really works with.
                control["default"] = (double) c.defaultValue.get<float>();
                break;
            case fxSelector:
                control["options"] = c.options;
                break;
            case fxCatalog:
                control["catalog"] = c.catalog;
                break;
            case fxMatrixBool:
                control["rows"] = c.rows;
                control["cols"] = c.cols;
                break;
            case fxMatrixFloat:
                control["rows"] = c.rows;
                control["cols"] = c.cols;
                control["min"] = c.min;
                control["max"] = c.max;
                control["unit"] = c.unit;
                break;
            default:
                break;
        }
        list.push_back (std::move (control));
    }
    document["controls"] = std::move (list);
    return document.dump();
}

// The template bodies live in this source and the header declares the instance extern, so another
// sample type needs its own line here or it will not link.
template class KwAudioFx<float>;

// The `this->` is required because the base depends on the template parameter and its members are
// not found by plain name.
template <typename Sample>
KwModulationFx<Sample>::KwModulationFx (float defaultLevel, float defaultRate, float defaultDepth)
{
    this->controls.emplace_back ("level", "Level", 0.0f, 1.0f, defaultLevel, &levelKnob);
    this->controls.emplace_back ("rate", "Rate", 0.0f, 1.0f, defaultRate, &rateKnob);
    this->controls.emplace_back ("depth", "Depth", 0.0f, 1.0f, defaultDepth, &depthKnob);
    this->controls.emplace_back ("stereo", "Stereo", true, &stereo);
}

// Knob values go to the unit's own setters as received, with no range check here; each unit
// decides what to store and recompute. Identifiers not matched, "enable" among them, fall through
// to the base.
template <typename Sample>
void KwModulationFx<Sample>::applySetting (const std::string& controlId, const FxJson& value)
{
    if (controlId == "level")
        setLevel (value.get<float>());
    else if (controlId == "rate")
        setRate (value.get<float>());
    else if (controlId == "depth")
        setDepth (value.get<float>());
    else if (controlId == "stereo")
        this->applyToggle ("Stereo", stereo, value);
    else
        KwAudioFx<Sample>::applySetting (controlId, value);
}

template class KwModulationFx<float>;
