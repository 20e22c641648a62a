/*
 * Sets close-on-exec on descriptors from 3 up. It uses one close_range call where the kernel has
 * it, and otherwise walks the list in /proc/self/fd.
 */
#include "platform/shell/CloseOnExec.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/close_range.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdlib>

namespace shell {

void MarkDescriptorsCloseOnExec() noexcept
{
#ifdef SYS_close_range
    if (::syscall(SYS_close_range, 3U, ~0U, CLOSE_RANGE_CLOEXEC) == 0)
        return;
#endif
    // Older kernels: walk the open descriptors.
    DIR* dir = ::opendir("/proc/self/fd");
    if (dir == nullptr)
        return;
    const int own = ::dirfd(dir);
    while (const dirent* entry = ::readdir(dir)) {
        char* end = nullptr;
        const long fd = std::strtol(entry->d_name, &end, 10);
        // Skips names that are not whole numbers, such as "." and "..". It also skips the standard
        // streams and the listing's own descriptor, which closedir closes.
        if (end == entry->d_name || *end != '\0' || fd < 3 || fd == own)
            continue;
        const int flags = ::fcntl(static_cast<int>(fd), F_GETFD);
        if (flags >= 0)
            ::fcntl(static_cast<int>(fd), F_SETFD, flags | FD_CLOEXEC);
    }
    ::closedir(dir);
}

} // namespace shell
