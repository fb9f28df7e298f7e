#pragma once

#include <cstdint>
#include <memory>

// The GUI kit the effect windows are drawn with, as far as the host plug-in
// uses it: a frame over the workstation's native window, with a size and a
// background picture. Everything runs on the workstation's GUI thread.

namespace VSTGUI {

// What owns a frame's contents; the frame only keeps the pointer.
class VSTGUIEditorInterface
{
public:
    virtual ~VSTGUIEditorInterface() = default;
};

// A picture loaded from a PNG file. Only the size is read (from the file's
// header); drawing is the kit's business.
class Bitmap
{
public:
    // Null when the file can't be read or does not start like a PNG with a
    // width and a height of at least 1.
    static std::unique_ptr<Bitmap> fromFile(const char* path);

    int32_t width() const { return m_width; }
    int32_t height() const { return m_height; }

private:
    Bitmap(int32_t width, int32_t height) : m_width(width), m_height(height) {}
    int32_t m_width;
    int32_t m_height;
};

// A frame over a native window. The background is not owned: whoever sets
// it removes it again before the bitmap goes.
class CFrame
{
public:
    CFrame(void* nativeWindow, VSTGUIEditorInterface* editor, int32_t width, int32_t height);
    virtual ~CFrame();

    void setSize(int32_t width, int32_t height);
    int32_t width() const { return m_width; }
    int32_t height() const { return m_height; }
    void setBackground(const Bitmap* bitmap) { m_background = bitmap; }
    const Bitmap* background() const { return m_background; }
    void* nativeWindow() const { return m_nativeWindow; }
    VSTGUIEditorInterface* editor() const { return m_editor; }

private:
    void* m_nativeWindow;
    VSTGUIEditorInterface* m_editor;
    int32_t m_width;
    int32_t m_height;
    const Bitmap* m_background = nullptr;
};

} // namespace VSTGUI

// The frame the workstation's window hosts.
class VSTGUI_ContentView : public VSTGUI::CFrame
{
public:
    using CFrame::CFrame;
};
