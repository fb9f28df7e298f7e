/*
 * Takes a picture's size from the first 24 bytes of its PNG file, and keeps a frame's size and
 * pointers. No pixels are decoded here, and a frame frees neither its native window nor its
 * editor.
 */
#include "hostbridge/sdk/GuiKit.h"

#include <cstdio>
#include <cstring>

namespace VSTGUI {

namespace {

// Each byte is widened before its shift, because a top byte of 0x80 or more would overflow a
// signed int.
uint32_t bigEndian32(const unsigned char* bytes)
{
    return uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 8 | uint32_t(bytes[3]);
}

} // namespace

std::unique_ptr<Bitmap> Bitmap::fromFile(const char* path)
{
    // The signature, then the header chunk: length 13, "IHDR", width, height.
    static const unsigned char kSignature[8] = { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n' };
    unsigned char head[24];
    FILE* file = path && *path ? fopen(path, "rbe") : nullptr;
    if (!file)
        return nullptr;
    const size_t got = fread(head, 1, sizeof head, file);
    fclose(file);
    if (got != sizeof head || memcmp(head, kSignature, sizeof kSignature) != 0 || bigEndian32(head + 8) != 13
        || memcmp(head + 12, "IHDR", 4) != 0)
        return nullptr;
    const uint32_t width = bigEndian32(head + 16);
    const uint32_t height = bigEndian32(head + 20);
    // Sizes are signed from here on; a value above INT32_MAX would not survive the casts below.
    if (width == 0 || height == 0 || width > INT32_MAX || height > INT32_MAX)
        return nullptr;
    return std::unique_ptr<Bitmap>(new Bitmap(int32_t(width), int32_t(height)));
}

CFrame::CFrame(void* nativeWindow, VSTGUIEditorInterface* editor, int32_t width, int32_t height)
    : m_nativeWindow(nativeWindow), m_editor(editor), m_width(width), m_height(height)
{
}

CFrame::~CFrame() = default;

void CFrame::setSize(int32_t width, int32_t height)
{
    m_width = width;
    m_height = height;
}

} // namespace VSTGUI
