#pragma once

// Waits on the test's thread for the pictures a texture thread announces
// (tiles of a SpectralTexture, rows of a WaveformTexture).

#include <QElapsedTimer>
#include <QEventLoop>
#include <QObject>
#include <QTimer>

#include <memory>

namespace TestSupport {

// Counts textureAvailable() through a queued connection, so an announcement
// made before a wait starts is still seen inside it. `Take` takes the newest
// picture out of the thread's queue.
template <typename Texture, typename Data, std::unique_ptr<Data> (Texture::*Take)()>
class TextureWaiter
{
public:
    explicit TextureWaiter(Texture* texture) : m_texture(texture)
    {
        QObject::connect(texture, &Texture::textureAvailable, &m_context, [this] {
            ++m_count;
            if (m_loop)
                m_loop->quit();
        }, Qt::QueuedConnection);
    }

    int count() const { return m_count; }

    // Runs the event loop until `total` pictures were announced since
    // the waiter was made; false after `timeoutMs` without them.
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

    // Waits for one more picture and takes the newest one out of the queue.
    std::unique_ptr<Data> next()
    {
        if (!waitFor(m_count + 1))
            return nullptr;
        return (m_texture->*Take)();
    }

private:
    Texture* m_texture;
    QObject m_context;
    QEventLoop* m_loop = nullptr;
    int m_count = 0;
};

} // namespace TestSupport
