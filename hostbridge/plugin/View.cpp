/*
 * Shows a picture as the frame's background and sizes the frame to it; a picture that can't be
 * loaded changes nothing.
 */
#include "hostbridge/plugin/View.h"

View::View(void* nativeWindow, VSTGUI::VSTGUIEditorInterface* editor)
    : VSTGUI_ContentView(nativeWindow, editor, 0, 0)
{
}

View::~View()
{
    // Detached first, so the background never refers to a freed bitmap.
    setBackground(nullptr);
    m_background.reset();
}

void View::showPicture(const char* path)
{
    std::unique_ptr<VSTGUI::Bitmap> picture = VSTGUI::Bitmap::fromFile(path);
    if (!picture)
        return;
    m_background = std::move(picture);
    setSize(m_background->width(), m_background->height());
    setBackground(m_background.get());
}
