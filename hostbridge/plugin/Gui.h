#pragma once

#include "hostbridge/plugin/EffectKind.h"
#include "hostbridge/sdk/EffectGui.h"

class View;

// The window of each of the three effects: the effect's picture from this
// library's folder ("edit.png", "send.png", "bridge.png"), sized to it, and,
// for the offline effects, the names of two buttons:
//   analysis button (kStringSelectorAnalyzeButton)  Edit: "Edit"         Send, Bridge: "Send"
//   render button (kStringSelectorRenderButton)     Edit: "Import Back"  Send, Bridge: " "
// Runs on the workstation's GUI thread.
class Gui : public AAX_CEffectGUI_VST
{
public:
    explicit Gui(EffectKind kind) : m_kind(kind) {}

    EffectKind kind() const { return m_kind; }
    // The frame built by CreateView; null before, and after the container
    // was deleted.
    View* view() const;

    // Sets the label of the two buttons above; any other selector leaves the
    // text alone. Always succeeds.
    HostResult GetCustomLabel(int32_t selector, AAX_IString* label) const override;
    void CreateViewContents() override;
    // Builds the frame over the native window and shows the picture; without
    // a picture (or without this library's folder) the frame stays empty.
    void CreateView(void* nativeWindow) override;

private:
    const EffectKind m_kind;
};
