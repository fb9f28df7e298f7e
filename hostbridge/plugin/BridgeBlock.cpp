#include "hostbridge/plugin/BridgeBlock.h"

#include "hostbridge/plugin/BridgeBuffer.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr off_t kBlockSize = off_t(sizeof(BridgeBuffer));

int lockRetrying(int descriptor, int operation)
{
    int result;
    do
        result = flock(descriptor, operation);
    while (result != 0 && errno == EINTR);
    return result;
}

bool isUsable(const struct stat& info)
{
    return info.st_uid == geteuid() && (info.st_size == 0 || info.st_size == kBlockSize);
}

} // namespace

bool openBridgeBlock(BridgeMapping& mapping)
{
    const int descriptor = shm_open(kBridgeBlockName, O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (descriptor < 0)
        return false;

    struct stat info {};
    if (fstat(descriptor, &info) != 0 || !isUsable(info)) {
        close(descriptor);
        return false;
    }
    struct stat mapped {};
    if (mapping.block && fstat(mapping.descriptor, &mapped) == 0 && mapped.st_dev == info.st_dev
        && mapped.st_ino == info.st_ino) {
        close(descriptor);
        return true;
    }

    // Alone with the block (the exclusive lock was free): no other user has
    // it, so a block left behind is zeroed, as a newly created one is. In
    // place: a peer that maps the block without taking its lock would fault
    // on any access while the object had no size.
    const bool alone = lockRetrying(descriptor, LOCK_EX | LOCK_NB) == 0;
    if (fstat(descriptor, &info) != 0 || !isUsable(info)
        || (info.st_size == 0 && ftruncate(descriptor, kBlockSize) != 0)) {
        close(descriptor);
        return false;
    }
    void* view = mmap(nullptr, sizeof(BridgeBuffer), PROT_READ | PROT_WRITE, MAP_SHARED, descriptor, 0);
    if (view == MAP_FAILED) {
        close(descriptor);
        return false;
    }
    if (alone && info.st_size == kBlockSize)
        memset(view, 0, sizeof(BridgeBuffer));
    // Converting from exclusive is not atomic, so another first user may zero
    // the block in between; this lock then waits for it, and nothing has
    // been written yet.
    if (lockRetrying(descriptor, LOCK_SH) != 0) {
        munmap(view, sizeof(BridgeBuffer));
        close(descriptor);
        return false;
    }
    mapping.descriptor = descriptor;
    mapping.block = static_cast<BridgeBuffer*>(view);
    return true;
}
