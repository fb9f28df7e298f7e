#pragma once

#include <QMutex>
#include <QMutexLocker>
#include <QQueue>

#include <memory>

// The queue of finished pictures (tiles, rows) that a texture thread's
// worker fills and its view empties, with the mutex that guards it. The
// queue owns what it holds until it is taken out; whoever takes a picture
// out deletes it.
template <typename Picture>
class TextureThreadQueue
{
public:
    TextureThreadQueue() = default;
    ~TextureThreadQueue() { clear(); }
    TextureThreadQueue(const TextureThreadQueue&) = delete;
    TextureThreadQueue& operator=(const TextureThreadQueue&) = delete;

    // The pictures, oldest first. Touch them only between lock() and unlock().
    QQueue<Picture*>* items() { return &m_items; }
    void lock() { m_mutex.lock(); }
    void unlock() { m_mutex.unlock(); }

    void enqueue(std::unique_ptr<Picture> picture)
    {
        QMutexLocker locker(&m_mutex);
        m_items.enqueue(picture.release());
    }

    // Takes every picture out, deletes all but the newest and returns it
    // (null when the queue was empty).
    std::unique_ptr<Picture> takeNewest()
    {
        QMutexLocker locker(&m_mutex);
        std::unique_ptr<Picture> newest;
        while (!m_items.isEmpty())
            newest.reset(m_items.dequeue());
        return newest;
    }

    bool isEmpty()
    {
        QMutexLocker locker(&m_mutex);
        return m_items.isEmpty();
    }

    // Deletes every queued picture.
    void clear()
    {
        QMutexLocker locker(&m_mutex);
        qDeleteAll(m_items);
        m_items.clear();
    }

private:
    QMutex m_mutex;
    QQueue<Picture*> m_items;
};
