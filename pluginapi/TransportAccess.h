#pragma once

#include <QBitArray>
#include <QtGlobal>

// Access to the members of a transport run that the program and a device
// plug-in share without a lock (the seven pointers of start()).
//
// While a run is active the device thread reads every member and writes the
// position, and the GUI thread reads the position and retargets the layers,
// the range, the volume and the channel bits. Both sides read and write each
// member whole through these functions, so neither ever sees half a value:
// a qint64, a pointer, a float and a bool are one atomic access each, a Range
// is two (start, then length), and the channel bit arrays are read and
// written byte by byte in their own storage, which the program keeps in place
// for the whole run (it never reallocates them while a run is active).
//
// A device must not call the ChannelsMode helpers that copy the arrays
// (audibleChannels() and the like) on the shared object; it reads single bits
// with sharedChannelBit().

template <typename T>
inline T sharedLoad(const T* member)
{
    T value;
    __atomic_load(member, &value, __ATOMIC_ACQUIRE);
    return value;
}

template <typename T>
inline void sharedStore(T* member, T value)
{
    __atomic_store(member, &value, __ATOMIC_RELEASE);
}

// Bit `channel` of a shared bit array; false outside 0..size-1.
inline bool sharedChannelBit(const QBitArray& bits, int channel)
{
    if (channel < 0 || channel >= bits.size())
        return false;
    const uchar* bytes = reinterpret_cast<const uchar*>(bits.bits());
    const uchar byte = __atomic_load_n(bytes + (channel >> 3), __ATOMIC_ACQUIRE);
    return (byte >> (channel & 7)) & 1;
}

// Copies `source` into `target` in place: a byte-wise atomic copy into the
// target's own storage when both have the same size. A different size needs
// new storage: the target is then replaced, which is allowed only while no
// device reads it. Either way the target ends up unshared, so writing into its
// storage never touches another array.
inline void sharedAssignBits(QBitArray& target, const QBitArray& source)
{
    if (target.size() != source.size())
        target = QBitArray(source.size());
    target.detach();
    uchar* destination = reinterpret_cast<uchar*>(const_cast<char*>(target.bits()));
    const uchar* bytes = reinterpret_cast<const uchar*>(source.bits());
    const int byteCount = (source.size() + 7) / 8;
    for (int i = 0; i < byteCount; ++i)
        __atomic_store_n(destination + i, bytes[i], __ATOMIC_RELEASE);
}
