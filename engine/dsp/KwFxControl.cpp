/*
 * Turns control kinds into their description words and builds toggle and knob records. Each
 * constructor sets one target pointer and leaves the other null; the target is not owned, so it
 * must live as long as the control uses it.
 */
#include "engine/dsp/KwFxControl.h"

#include <utility>

const char* fxControlKindText (int32_t kind) noexcept
{
    // Indexed by FxControlKind, so the order must follow the enum: 4 gives "slider_v", while -1 or
    // 9 gives the empty string.
    static const char* const texts[] = { "toggle", "knob",   "knob_l",   "selector", "slider_v",
                                         "catalog", "file", "matrix_b", "matrix_f" };
    return kind >= 0 && kind < (int32_t) std::size (texts) ? texts[kind] : "";
}

KwFxControl::KwFxControl (std::string controlId, std::string controlLabel, bool defaultOn, KwRelaxed<bool>* target)
    : id (std::move (controlId)), label (std::move (controlLabel)), kind (fxToggle), defaultValue (defaultOn),
      boolTarget (target)
{
}

KwFxControl::KwFxControl (std::string controlId, std::string controlLabel, float minValue, float maxValue,
                          float defaultKnob, KwRelaxed<float>* target, std::string unitText)
    : id (std::move (controlId)), label (std::move (controlLabel)), kind (fxKnob), min (minValue), max (maxValue),
      unit (std::move (unitText)), defaultValue ((double) defaultKnob), floatTarget (target)
{
}
