/*
 * Registers the plug-in's effects with the workstation and prepares the state they share.
 * GetEffectDescriptions first fills in the paths and opens the shared block, then names the
 * package and describes the effects one by one from a constant table. Edit and Send take the
 * offline route, a property map plus two factories; Bridge takes the real-time route, a component
 * with one process procedure per stem format. The block pointer published here is the one the
 * audio callback later loads.
 */
#include "hostbridge/plugin/EffectDescriptions.h"

#include "hostbridge/EditorLookup.h"
#include "hostbridge/ModuleFolder.h"
#include "hostbridge/TextCopy.h"
#include "hostbridge/plugin/BridgeBuffer.h"
#include "hostbridge/plugin/BridgeProcess.h"
#include "hostbridge/plugin/EffectFactories.h"
#include "hostbridge/plugin/PluginState.h"
#include "hostbridge/plugin/StemTable.h"

#include <cstring>
#include <initializer_list>

namespace {

constexpr const char* kManufacturerName = "Quensel Loom";
constexpr const char* kPackageNames[] = { "Korvane AAX Plug-In", "Korvane Plug-In", "Korvane", "KV" };
constexpr uint32_t kPackageVersion = 1;
constexpr FourCharCode kManufacturerCode = fourCharCode("QNSL");
constexpr FourCharCode kProductCode = fourCharCode("KVAP");

struct EffectIdentity
{
    const char* id;
    const char* names[3]; // long, short, shortest
    uint32_t category;
    FourCharCode offlineCode; // Edit and Send only
    ObjectFactory processor;  // Edit and Send only
    ObjectFactory gui;
};

// Rows stand in the order of the EffectKind values, because DescribeEffect uses the kind as the
// index. The Bridge row has no offline code or processor, and describeBridge reads neither.
const EffectIdentity kEffects[] = {
    { "com.quenselloom.korvane.aax.edit", { "Korvane: Edit", "KV: Edit", "KV:E" }, 0, fourCharCode("KVEd"),
      CreateEditProcessor, CreateEditGui },
    { "com.quenselloom.korvane.aax.send", { "Korvane: Send", "KV: Send", "KV:S" }, 0, fourCharCode("KVSe"),
      CreateSendProcessor, CreateSendGui },
    { "com.quenselloom.korvane.aax.bridge", { "Korvane: Bridge", "KV: Bridge", "KV:B" }, 0x0A00, 0, nullptr,
      CreateBridgeGui },
};

// The offline effects' properties after the three codes: buffer and channel
// limits and capability switches, as the workstation numbers them.
constexpr PropertyValue kOfflineProperties[][2] = {
    { 113, 8 }, { 114, 8 }, { 60, 0 }, { 110, 0 }, { 103, 1 }, { 104, 1 }, { 115, 1 },
};

// Builds the property map first, so a missing map returns false before the descriptor has been
// changed.
bool describeOffline(AAX_IEffectDescriptor& descriptor, const EffectIdentity& effect)
{
    AAX_IPropertyMap* properties = descriptor.NewPropertyMap();
    if (!properties)
        return false;
    properties->AddProperty(kPropertyManufacturerCode, PropertyValue(kManufacturerCode));
    properties->AddProperty(kPropertyProductCode, PropertyValue(kProductCode));
    properties->AddProperty(kPropertyOfflinePluginCode, PropertyValue(effect.offlineCode));
    for (const auto& property : kOfflineProperties)
        properties->AddProperty(property[0], property[1]);
    descriptor.SetProperties(properties);
    descriptor.AddProcPtr(effect.processor, FactoryRole::HostProcessor);
    descriptor.AddProcPtr(effect.gui, FactoryRole::Gui);
    return true;
}

bool describeBridge(AAX_IEffectDescriptor& descriptor, const EffectIdentity& effect)
{
    AAX_IComponentDescriptor* component = descriptor.NewComponentDescriptor();
    if (!component)
        return false;
    // These slot numbers must match the field order of BridgeContext, since the process procedures
    // read each context through that struct.
    component->AddAudioIn(kContextInputs);
    component->AddAudioOut(kContextOutputs);
    component->AddAudioBufferLength(kContextBufferLength);
    component->AddSampleRate(kContextSampleRate);
    // Each stem format gets its own property map, which ties its native code to the procedure for
    // it. If a map is missing, the function returns before the component is added to the
    // descriptor.
    for (const StemDescription& stem : kStems) {
        AAX_IPropertyMap* properties = component->NewPropertyMap();
        if (!properties)
            return false;
        properties->AddProperty(kPropertyManufacturerCode, PropertyValue(kManufacturerCode));
        properties->AddProperty(kPropertyProductCode, PropertyValue(kProductCode));
        properties->AddProperty(kPropertyInputStemFormat, stem.format);
        // Input and output use the same format, so the Bridge never changes the track's channel
        // layout.
        properties->AddProperty(kPropertyOutputStemFormat, stem.format);
        properties->AddProperty(kPropertyNativePluginCode, PropertyValue(stem.nativeCode));
        component->AddProcessProc_Native(stem.process, properties, nullptr, nullptr, nullptr);
    }
    descriptor.AddComponent(component);
    descriptor.AddProcPtr(effect.gui, FactoryRole::Gui);
    return true;
}

void openBlock(PluginState& state)
{
    // On failure the published pointer stays as it was; if it is still null, the audio callback
    // plays silence.
    if (!openBridgeBlock(state.bridgeMapping))
        return;
    BridgeBuffer* block = state.bridgeMapping.block;
    memcpy(block->hostName, kBridgeHostName, sizeof kBridgeHostName);
    // Stored last and with release order, so a thread that acquires the pointer also sees the
    // mapping and the host name.
    state.bridgeBlock.store(block, std::memory_order_release);
}

} // namespace

bool DescribeEffect(AAX_ICollection* collection, EffectKind kind)
{
    const EffectIdentity& effect = kEffects[static_cast<int>(kind)];
    AAX_IEffectDescriptor* descriptor = collection->NewDescriptor();
    if (!descriptor)
        return false;
    const bool described = kind == EffectKind::Bridge ? describeBridge(*descriptor, effect)
                                                      : describeOffline(*descriptor, effect);
    // Leaving before AddEffect keeps a half-described effect out of the collection.
    if (!described)
        return false;
    for (const char* name : effect.names)
        descriptor->AddName(name);
    descriptor->AddCategory(effect.category);
    collection->AddEffect(effect.id, descriptor);
    return true;
}

HostResult GetEffectDescriptions(AAX_ICollection* collection)
{
    PluginState& state = pluginState();
    char moduleFolder[1024];
    // An empty folder marks the path as unknown, whether the lookup failed or the text did not
    // fit; Gui::CreateView then shows no picture.
    if (!GetModuleFolder(moduleFolder, sizeof moduleFolder)
        || !copyText(state.moduleFolder, sizeof state.moduleFolder, moduleFolder))
        state.moduleFolder[0] = '\0';
    fillTempPaths(state);
    FindInstalledEditor(state.editorPath, sizeof state.editorPath, false);
    // A failure here does not fail the description: the effects are still registered, and only the
    // shared block is unavailable.
    openBlock(state);

    collection->SetManufacturerName(kManufacturerName);
    for (const char* name : kPackageNames)
        collection->AddPackageName(name);
    collection->SetPackageVersion(kPackageVersion);

    // The first failure ends the loop, but effects added before it stay in the collection.
    for (EffectKind kind : { EffectKind::Edit, EffectKind::Send, EffectKind::Bridge }) {
        if (!DescribeEffect(collection, kind))
            return kResultDescriptionFailed;
    }
    return kResultSuccess;
}
