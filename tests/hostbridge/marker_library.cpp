// A library that exports GetEffectDescriptions but is not the host plug-in:
// it names its manufacturer "Marker" and describes nothing, so a test sees
// which library the bundle loader forwarded to.

#include "hostbridge/sdk/Collection.h"

extern "C" __attribute__((visibility("default"))) HostResult GetEffectDescriptions(AAX_ICollection* collection)
{
    collection->SetManufacturerName("Marker");
    return kResultSuccess;
}
