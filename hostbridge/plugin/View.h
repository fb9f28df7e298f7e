#pragma once

#include "hostbridge/sdk/GuiKit.h"

#include <memory>

// An effect window's frame: a fixed picture, no controls. Starts empty
// (0 x 0, no background).
class View : public VSTGUI_ContentView
{
public:
    View(void* nativeWindow, VSTGUI::VSTGUIEditorInterface* editor);
    // Takes the background off the frame before the picture goes.
    ~View() override;

    // Loads the picture at path; when it loads, the frame takes its size and
    // shows it. A missing or unreadable picture leaves the frame as it was.
    void showPicture(const char* path);

private:
    std::unique_ptr<VSTGUI::Bitmap> m_background;
};
