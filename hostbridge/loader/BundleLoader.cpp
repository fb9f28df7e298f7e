/*
 * Finds a library that exports the description procedure and passes the workstation's call on to
 * it. ForwardEffectDescriptions() searches anew on each call, as no result is kept here.
 * findDescriptions() learns the bundle's folder and name from the path of its own library, then
 * tries the redirection files and at last the editor's folder.
 */
#include "hostbridge/loader/BundleLoader.h"

#include "hostbridge/EditorLookup.h"
#include "hostbridge/Warning.h"
#include "hostbridge/loader/BundleLocation.h"
#include "hostbridge/loader/ExportingLibrary.h"

#include <string>

#include <dlfcn.h>

namespace {

using DescriptionProc = HostResult (*)(AAX_ICollection*);

constexpr const char* kDescriptionExport = "GetEffectDescriptions";
constexpr const char* kNoFolder = "Quensel Loom AAX Plugin: Could not locate plugin folder.";
constexpr const char* kNoName = "Quensel Loom AAX Plugin: Could not find plugin name.";
constexpr const char* kNoEditor = "Quensel Loom AAX Plugin: Could not find Korvane Pro 4.0 or higher.";
constexpr const char* kDamaged
    = "Quensel Loom AAX Plugin: The plugin seems to be damaged. Try reinstalling the application.";

// Null, after its warning, when the search fails.
DescriptionProc findDescriptions()
{
    Dl_info self {};
    // Any address inside this code names the library that holds it.
    if (!dladdr(reinterpret_cast<void*>(&ForwardEffectDescriptions), &self) || !self.dli_fname) {
        ShowWarning(kNoFolder);
        return nullptr;
    }
    std::string loaderFolder;
    std::string bundleName;
    switch (locateBundle(self.dli_fname, loaderFolder, bundleName)) {
    case BundleLookup::NoFolder: ShowWarning(kNoFolder); return nullptr;
    case BundleLookup::NoName: ShowWarning(kNoName); return nullptr;
    case BundleLookup::Found: break;
    }

    // Level 2 climbs from Contents/x64/ to the bundle, level 3 to the folder around it. An
    // unreadable file or a library that lacks the export moves the search on without a warning.
    for (int level : { 2, 3 }) {
        std::string libraryPath;
        if (!readRedirection(redirectionPath(loaderFolder, level, bundleName), libraryPath))
            continue;
        if (void* found = loadExport(libraryPath.c_str(), kDescriptionExport))
            return reinterpret_cast<DescriptionProc>(found);
    }

    char location[512];
    // With true only the folder is looked up, so a missing editor executable does not matter here.
    // A Location longer than 511 bytes doesn't fit and ends in the same warning as no editor.
    if (!FindInstalledEditor(location, sizeof location, true)) {
        ShowWarning(kNoEditor);
        return nullptr;
    }
    std::string folder = location;
    // back() needs a non-empty string, which a successful FindInstalledEditor() provides.
    if (folder.back() != '/')
        folder += '/';
    folder += "AAXPlugin/";
    if (void* found = FindExportingLibrary(folder.c_str(), kDescriptionExport))
        return reinterpret_cast<DescriptionProc>(found);
    ShowWarning(kDamaged);
    return nullptr;
}

} // namespace

HostResult ForwardEffectDescriptions(AAX_ICollection* collection)
{
    DescriptionProc describe = nullptr;
    // The caller is a C entry point of the workstation: nothing may escape.
    try {
        describe = findDescriptions();
    } catch (...) {
        // An exception during the search counts as nothing found, so the workstation still gets
        // kResultSuccess.
        describe = nullptr;
    }
    return describe ? describe(collection) : kResultSuccess;
}
