/*
 * Supplies an effect's window: its button labels and a view showing the picture for its kind.
 */
#include "hostbridge/plugin/Gui.h"

#include "hostbridge/TextCopy.h"
#include "hostbridge/plugin/PluginState.h"
#include "hostbridge/plugin/View.h"

#include <memory>

namespace {

const char* pictureFile(EffectKind kind)
{
    switch (kind) {
    case EffectKind::Edit: return "edit.png";
    case EffectKind::Send: return "send.png";
    case EffectKind::Bridge: return "bridge.png";
    }
    return "";
}

} // namespace

View* Gui::view() const
{
    // The cast relies on CreateView, which installs a View as the content.
    return static_cast<View*>(contentView());
}

HostResult Gui::GetCustomLabel(int32_t selector, AAX_IString* label) const
{
    const bool edit = m_kind == EffectKind::Edit;
    if (!label)
        return kResultSuccess;
    // Send's render button gets a single space as its label; other selectors leave the label
    // untouched.
    if (selector == kStringSelectorAnalyzeButton)
        label->Set(edit ? "Edit" : "Send");
    else if (selector == kStringSelectorRenderButton)
        label->Set(edit ? "Import Back" : " ");
    return kResultSuccess;
}

void Gui::CreateViewContents()
{
}

void Gui::CreateView(void* nativeWindow)
{
    // Without memory for the view, the window is left without new content.
    std::unique_ptr<View> view(new (std::nothrow) View(nativeWindow, this));
    if (!view)
        return;
    // Without this library's folder there is no picture: a bare file name
    // would be looked up wherever the workstation happens to run.
    char path[kStateTextSize + 16];
    const char* folder = pluginState().moduleFolder;
    // The 16 extra bytes hold the longest name, bridge.png, 10 characters plus the NUL. If the
    // path can't be built, the view is still installed, without a picture.
    if (folder[0] && copyText(path, sizeof path, folder) && appendText(path, sizeof path, pictureFile(m_kind)))
        view->showPicture(path);
    SetContentView(std::move(view));
}
