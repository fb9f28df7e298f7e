#pragma once

// The factories each effect registers with the workstation: the offline
// processors of Edit and Send and the windows of all three effects. Each
// returns a new object that the workstation owns, or null when the object
// can't be made. This library holds neither the processors nor the windows:
// every factory returns null.
void* CreateEditProcessor();
void* CreateSendProcessor();
void* CreateEditGui();
void* CreateSendGui();
void* CreateBridgeGui();
