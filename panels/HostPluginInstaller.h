#pragma once

// Copies the program's workstation bundle into the workstation's plug-in
// folders and removes it from them again. Nothing is kept between calls:
// each call reads the settings (application properties) and the file system
// anew.
//
// - Source folder: the application's folder + "/../" + the "path" entry of
//   the map setting "include@aaxplugin"; none when that setting is absent.
// - Bundle: the first real sub-folder of the source folder, in
//   case-sensitive name order, whose name matches "*.aaxplugin" (without
//   regard to case); links and hidden entries are not listed. All four
//   functions use this one listing, so none ever touches another folder.
// - Workstation folders: the settings "avidfolder@x64" and "avidfolder@x86";
//   an empty or missing one is skipped, never created. Two equal strings
//   name one folder, which is then worked on once.
// - Installed: the workstation folder holds a real folder of the bundle's
//   name, whatever it contains. A link of that name is no installed bundle:
//   installing and uninstalling remove the link itself, never what it
//   points to.
//
// Failures of a copy or a removal show one warning through the prompt
// service ("Pro Tools Plugin"), end the operation at once and undo nothing.
// Synchronous, GUI thread only.

// A source folder exists and at least one workstation folder does.
bool hostPluginFolderFound();

// The folder was found, the bundle exists, and at least one existing
// workstation folder lacks it.
bool hostPluginInstallable();

// Copies the bundle into every existing workstation folder, adding only the
// files an earlier copy lacks. False, without a message, when the bundle is
// not installable; false after the warning when a copy failed.
bool installHostPlugin();

// Removes the bundle's copy from every existing workstation folder (one that
// is not there counts as removed). False when there is no bundle (nothing is
// touched) or after the warning when a removal failed; otherwise whether the
// bundle can be installed again.
bool uninstallHostPlugin();
