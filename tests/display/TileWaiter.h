#pragma once

// Waits on the test's thread for the tiles a SpectralTexture announces.

#include "display/SpectralTexture.h"
#include "display/SpectralTextureData.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QObject>
#include <QTimer>

#include <memory>

namespace TestSupport {

// Counts textureAvailable() through a queued connection, so an announcement
// made before a wait starts is still seen inside it.
class TileWaiter
{
public:
    explicit TileWaiter(SpectralTexture* texture) : m_texture(texture)
    {
        QObject::connect(texture, &SpectralTexture::textureAvailable, &m_context, [this] {
            ++m_count;
            if (m_loop)
                m_loop->quit();
        }, Qt::QueuedConnection);
    }

    int count() const { return m_count; }

    // Runs the event loop until `total` tiles were announced since the
    // waiter was made; false after `timeoutMs` without them.
    bool waitFor(int total, int timeoutMs = 30000)
    {
        QElapsedTimer timer;
        timer.start();
        while (m_count < total) {
            const qint64 left = timeoutMs - timer.elapsed();
            if (left <= 0)
                return false;
            QEventLoop loop;
            m_loop = &loop;
            QTimer::singleShot(int(left), &loop, &QEventLoop::quit);
            loop.exec();
            m_loop = nullptr;
        }
        return true;
    }

    // Waits for one more tile and takes the newest one out of the queue.
    std::unique_ptr<SpectralTextureData> next()
    {
        if (!waitFor(m_count + 1))
            return nullptr;
        return m_texture->takeNewestTile();
    }

private:
    SpectralTexture* m_texture;
    QObject m_context;
    QEventLoop* m_loop = nullptr;
    int m_count = 0;
};

} // namespace TestSupport
