#pragma once

#include "engine/KwChorus_I.h"
#include "engine/dsp/KwPhaser.h"

// The phaser and its parameters, wrapped the same way as the chorus.
class KwPhaser_I : public KwModulation_I<KwPhaser<float>>
{
public:
    KwPhaser_I() : KwModulation_I ({ "isPhaserOn", "isPhaserMonoStereo", "phaserLevel", "phaserRate", "phaserDepth" }) {}
};
