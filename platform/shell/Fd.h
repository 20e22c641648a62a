#pragma once

#include <unistd.h>

namespace shell {

// An owned file descriptor, closed when the object goes.
class Fd
{
public:
    explicit Fd(int fd = -1)
        : m_fd(fd)
    { }
    ~Fd() { Reset(); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int Get() const { return m_fd; }
    bool Valid() const { return m_fd >= 0; }
    // False when close reports an error (a write that never reached the disk).
    bool Close()
    {
        const int fd = Release();
        return fd < 0 || ::close(fd) == 0;
    }
    // Closes the descriptor held and takes fd in its place.
    void Reset(int fd = -1)
    {
        Close();
        m_fd = fd;
    }
    // Hands the descriptor over to a new owner.
    int Release()
    {
        const int fd = m_fd;
        m_fd = -1;
        return fd;
    }

private:
    int m_fd;
};

} // namespace shell
