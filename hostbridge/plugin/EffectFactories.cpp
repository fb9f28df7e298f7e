/*
 * Creates processors and windows, binding each parameterless factory to its variant.
 */
#include "hostbridge/plugin/EffectFactories.h"

#include "hostbridge/plugin/Gui.h"
#include "hostbridge/plugin/HostProcessor.h"

#include <new>

namespace {

// The workstation receives the SDK base's pointer, through void*.
void* newProcessor(bool isSend)
{
    // The conversion to the base must happen before the one to void*, which forgets the type: a
    // base's address can differ from the object's. Null stays null.
    AAX_CHostProcessor* processor = new (std::nothrow) HostProcessor(isSend);
    return processor;
}

void* newGui(EffectKind kind)
{
    AAX_CEffectGUI_VST* gui = new (std::nothrow) Gui(kind);
    return gui;
}

} // namespace

void* CreateEditProcessor() { return newProcessor(false); }
void* CreateSendProcessor() { return newProcessor(true); }
void* CreateEditGui() { return newGui(EffectKind::Edit); }
void* CreateSendGui() { return newGui(EffectKind::Send); }
void* CreateBridgeGui() { return newGui(EffectKind::Bridge); }
