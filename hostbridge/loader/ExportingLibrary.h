#pragma once

// Loads the library at path, a regular file (a FIFO or a device is never
// opened), and looks up exportName in it. Returns the export, the library
// staying loaded for good, or null, the library (when it loaded) unloaded
// again.
void* loadExport(const char* path, const char* exportName);

// The export exportName of the first library in folder (which ends with a
// '/') that loads and has it, in name order among the regular files named
// "*.so"; null when there is none. Libraries that fail to load (built for
// another processor, say) or lack the export are skipped and unloaded again.
void* FindExportingLibrary(const char* folder, const char* exportName);
