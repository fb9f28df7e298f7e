#pragma once

// Waits on the test's thread for the pictures a texture thread announces
// (tiles of a SpectralTexture, rows of a WaveformTexture).

#include "tests/support/QueuedSignalCounter.h"

#include <memory>

namespace TestSupport {

// Counts textureAvailable() through a queued connection, so an announcement
// made before a wait starts is still seen inside it. `Take` takes the newest
// picture out of the thread's queue.
template <typename Texture, typename Data, std::unique_ptr<Data> (Texture::*Take)()>
class TextureWaiter
{
public:
    explicit TextureWaiter(Texture* texture) : m_texture(texture), m_announced(texture, &Texture::textureAvailable)
    {
    }

    int count() const { return m_announced.count(); }

    // Runs the event loop until `total` pictures were announced since
    // the waiter was made; false after `timeoutMs` without them.
    bool waitFor(int total, int timeoutMs = 30000) { return m_announced.waitFor(total, timeoutMs); }

    // Waits for one more picture and takes the newest one out of the queue.
    std::unique_ptr<Data> next()
    {
        if (!m_announced.wait())
            return nullptr;
        return (m_texture->*Take)();
    }

private:
    Texture* m_texture;
    QueuedSignalCounter m_announced;
};

} // namespace TestSupport
