#pragma once

#include <sys/types.h>

#include <set>

namespace testsupport {

// Sees every process that this test process starts, detached ones included: while a watch lives the
// process is the reaper of its orphaned descendants, so a program whose starter left at once becomes
// our child the moment its starter has gone, and stays one, running or ended, until reaped. A start
// that has returned is therefore visible at once, without waiting for the program to do anything.
// A start whose program could not be run leaves its ended process too.
class ChildWatch
{
public:
    ChildWatch();
    ~ChildWatch();
    ChildWatch(const ChildWatch&) = delete;
    ChildWatch& operator=(const ChildWatch&) = delete;

    // The children that this process has now and had not when the watch began.
    std::set<pid_t> NewChildren() const;

private:
    std::set<pid_t> m_before;
};

} // namespace testsupport
