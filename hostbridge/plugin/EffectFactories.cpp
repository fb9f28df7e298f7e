#include "hostbridge/plugin/EffectFactories.h"

void* CreateEditProcessor() { return nullptr; }
void* CreateSendProcessor() { return nullptr; }
void* CreateEditGui() { return nullptr; }
void* CreateSendGui() { return nullptr; }
void* CreateBridgeGui() { return nullptr; }
