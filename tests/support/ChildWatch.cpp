/*
 * Finds the processes started while a watch lives by listing /proc and comparing with the snapshot
 * taken at construction. Making this process a child subreaper first lets orphaned descendants be
 * reparented to it, so they appear as its children too.
 */
#include "tests/support/ChildWatch.h"

#include <QDir>
#include <QFile>

#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>

namespace testsupport {

namespace {

// Every process whose parent is this one, zombies included.
std::set<pid_t> Children()
{
    std::set<pid_t> children;
    const QString self = QString::number(::getpid());
    for (const QString& name : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool number = false;
        const pid_t pid = name.toInt(&number);
        if (!number)
            continue;
        QFile stat(QStringLiteral("/proc/") + name + QStringLiteral("/stat"));
        if (!stat.open(QIODevice::ReadOnly))
            continue; // gone meanwhile
        // "pid (name) state ppid ...": the name may hold blanks and parentheses, so count from the last ")".
        const QByteArray line = stat.readAll();
        // The name may hold ") ", so fields start after the last ')'; in "42 (a) b) S 7 ...",
        // fields[0] is the state S and fields[1] the parent pid 7.
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 1 && QString::fromLatin1(fields[1]) == self)
            children.insert(pid);
    }
    return children;
}

} // namespace

ChildWatch::ChildWatch()
{
    // Without subreaper status, detached descendants would not be reparented here and would stay
    // invisible, so construction fails instead.
    if (::prctl(PR_SET_CHILD_SUBREAPER, 1) != 0)
        throw std::runtime_error("cannot become the reaper of orphaned descendants");
    m_before = Children();
}

ChildWatch::~ChildWatch()
{
    ::prctl(PR_SET_CHILD_SUBREAPER, 0);
    // WNOHANG reaps only new children that have already ended; children still running are left
    // alone.
    for (const pid_t pid : NewChildren())
        ::waitpid(pid, nullptr, WNOHANG);
}

std::set<pid_t> ChildWatch::NewChildren() const
{
    std::set<pid_t> added;
    for (const pid_t pid : Children()) {
        if (m_before.count(pid) == 0)
            added.insert(pid);
    }
    return added;
}

} // namespace testsupport
