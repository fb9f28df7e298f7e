#pragma once

#include "hostbridge/plugin/EffectKind.h"
#include "hostbridge/sdk/Collection.h"

// The library's initialisation and its only exported symbol. Fills the
// plug-in-wide state (PluginState.h: this library's folder, the temporary
// paths, the installed editor, the shared block, whose hostName it sets) and
// describes the Edit, Send and Bridge effects into the workstation's
// collection. Every call repeats all of it; a block already mapped is kept.
// Returns kResultSuccess, or kResultDescriptionFailed when an effect could
// not be described. Runs on the workstation's scanning thread, before any
// effect exists.
extern "C" __attribute__((visibility("default"))) HostResult GetEffectDescriptions(AAX_ICollection* collection);

// Describes one effect into the collection. False when the workstation
// hands out no descriptor, component or property map.
bool DescribeEffect(AAX_ICollection* collection, EffectKind kind);
