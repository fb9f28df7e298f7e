#pragma once

#include "hostbridge/sdk/Collection.h"

// The bundle library's description procedure, which the bundle's entry
// points call with the workstation's collection. It finds the host plug-in
// library and forwards the call to its GetEffectDescriptions, looking in
// this order:
//   1. the redirection file inside the bundle: <bundle>/<name>.path
//   2. the redirection file beside the bundle: <bundle>/../<name>.path
//   3. the installed editor's folder (Location): every "*.so" of
//      Location/AAXPlugin/, in name order
// (BundleLocation.h, ExportingLibrary.h). The library used stays loaded.
// Returns the forwarded result, or kResultSuccess after a warning
// (ShowWarning) when the search fails: the bundle then registers nothing.
// Runs on the workstation's scanning thread.
extern "C" __attribute__((visibility("default"))) HostResult ForwardEffectDescriptions(AAX_ICollection* collection);
