#pragma once

// One control of an effect unit: what a description lists for it (identifier, label, kind, range, unit,
// default) and where its live value sits inside the unit. Units build only toggles and knobs; the other kinds
// exist for the description format and keep their extra fields empty.

#include "engine/dsp/KwRelaxed.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <vector>

// Insertion-ordered JSON: descriptions keep their members in the order they were written.
using FxJson = nlohmann::ordered_json;

enum FxControlKind : int32_t
{
    fxToggle = 0,
    fxKnob = 1,
    fxKnobLarge = 2,
    fxSelector = 3,
    fxSliderVertical = 4,
    fxCatalog = 5,
    fxFile = 6,
    fxMatrixBool = 7,
    fxMatrixFloat = 8
};

// The text a description writes for a kind ("toggle", "knob", ...); empty for a value outside the list.
const char* fxControlKindText (int32_t kind) noexcept;

struct KwFxControl
{
    // A toggle: a JSON boolean default bound to a flag of the unit.
    KwFxControl (std::string id, std::string label, bool defaultOn, KwRelaxed<bool>* target);

    // A knob from min to max: a JSON number default (the float widened to double) bound to a value of the unit.
    KwFxControl (std::string id, std::string label, float min, float max, float defaultValue,
                 KwRelaxed<float>* target, std::string unit = {});

    std::string id;
    std::string label;
    int32_t kind = fxToggle;
    float min = 0.0f;
    float max = 0.0f;
    std::string unit;
    std::vector<std::string> options;
    FxJson catalog;
    int32_t rows = 0, cols = 0;
    FxJson defaultValue;
    KwRelaxed<float>* floatTarget = nullptr;
    KwRelaxed<bool>* boolTarget = nullptr;
};
