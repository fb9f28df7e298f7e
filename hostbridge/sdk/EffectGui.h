#pragma once

#include "hostbridge/sdk/GuiKit.h"
#include "hostbridge/sdk/Results.h"

#include <cstdint>
#include <memory>

// The workstation's effect windows, as far as the host plug-in uses them.
// The workstation creates a window's object through the effect's Gui
// factory (which returns an AAX_CEffectGUI_VST* as void*), owns it and calls
// it on its GUI thread.

// A text the workstation lends a plug-in to fill.
class AAX_IString
{
public:
    virtual ~AAX_IString() = default;
    virtual const char* Get() const = 0;
    virtual void Set(const char* text) = 0;
};

// The texts of the workstation's offline buttons a window may rename.
constexpr int32_t kStringSelectorAnalyzeButton = 0;
constexpr int32_t kStringSelectorRenderButton = 9;

// The base of a window drawn with the GUI kit. When the workstation opens
// the window it calls CreateViewContainer with its native window, which runs
// CreateViewContents and then CreateView; the frame CreateView hands to
// SetContentView is owned here and deleted by DeleteViewContainer (when the
// window closes) or with this object.
class AAX_CEffectGUI_VST : public VSTGUI::VSTGUIEditorInterface
{
public:
    // Renames the text the selector names by label->Set, or leaves it alone.
    virtual HostResult GetCustomLabel(int32_t selector, AAX_IString* label) const = 0;
    virtual void CreateViewContents() = 0;
    virtual void CreateView(void* nativeWindow) = 0;

    // The workstation's side.
    void CreateViewContainer(void* nativeWindow)
    {
        CreateViewContents();
        CreateView(nativeWindow);
    }
    void DeleteViewContainer() { m_contentView.reset(); }
    VSTGUI_ContentView* contentView() const { return m_contentView.get(); }

protected:
    void SetContentView(std::unique_ptr<VSTGUI_ContentView> view) { m_contentView = std::move(view); }

private:
    std::unique_ptr<VSTGUI_ContentView> m_contentView;
};
