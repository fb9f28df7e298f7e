#pragma once

// The factories each effect registers with the workstation: the offline
// processors of Edit and Send (HostProcessor, returned as its
// AAX_CHostProcessor base) and the windows of all three effects (Gui,
// returned as its AAX_CEffectGUI_VST base). Each returns a new object that
// the workstation owns and deletes through that base, or null when there is
// no memory for it.
void* CreateEditProcessor();
void* CreateSendProcessor();
void* CreateEditGui();
void* CreateSendGui();
void* CreateBridgeGui();
