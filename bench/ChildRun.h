#pragma once

// Runs a program as a child (argument vector, no shell, standard output to /dev/null) and reports its
// wall-clock time, processor time and peak resident memory. The processor time stays comparable while
// other work loads the machine.
#include "platform/shell/CloseOnExec.h"

#include <QFile>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryFile>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

extern char** environ;

namespace bench {

struct ChildRun
{
    double seconds = 0.0;
    double cpuSeconds = 0.0; // user and system
    long peakKiB = 0;

    // Several runs one after the other: the times add up, the peak is the largest.
    ChildRun& operator+=(const ChildRun& other)
    {
        seconds += other.seconds;
        cpuSeconds += other.cpuSeconds;
        peakKiB = std::max(peakKiB, other.peakKiB);
        return *this;
    }
};

inline double cpuSeconds(const rusage& usage)
{
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Exits the benchmark when the program cannot start or fails. The peak comes from /usr/bin/time: a
// child's own resource usage counts the memory of the process it was started from, this benchmark.
inline ChildRun runChild(const QString& program, const QStringList& arguments)
{
    QTemporaryFile figuresFile;
    if (!figuresFile.open()) {
        std::fprintf(stderr, "cannot make a temporary file\n");
        std::exit(1);
    }
    std::vector<std::string> args {"/usr/bin/time",
                                   "-f",
                                   "%M",
                                   "-o",
                                   QFile::encodeName(figuresFile.fileName()).toStdString(),
                                   QFile::encodeName(program).toStdString()};
    for (const QString& a : arguments)
        args.push_back(QFile::encodeName(a).toStdString());
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    shell::MarkDescriptorsCloseOnExec();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        std::fprintf(stderr, "cannot start %s\n", args[5].c_str());
        std::exit(1);
    }
    int status = 0;
    rusage usage {}; // of /usr/bin/time with the program it waited for
    if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "%s failed\n", args[5].c_str());
        std::exit(1);
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    bool ok = false;
    const long peakKiB = figuresFile.readAll().trimmed().toLong(&ok);
    if (!ok) {
        std::fprintf(stderr, "no figures from /usr/bin/time\n");
        std::exit(1);
    }
    return {seconds, cpuSeconds(usage), peakKiB};
}

// libmdb's own export tool over the named tables, one run per table as a user would call it.
inline ChildRun runMdbExport(const QString& path, const QStringList& tables)
{
    const QString mdbExport = QStandardPaths::findExecutable(QStringLiteral("mdb-export"));
    if (mdbExport.isEmpty()) {
        std::fprintf(stderr, "mdb-export not found\n");
        std::exit(1);
    }
    ChildRun total;
    for (const QString& table : tables)
        total += runChild(mdbExport, {path, table});
    return total;
}

// This process's own processor time so far, all its threads, with that of the children it has waited for
// (the helper children that read and check files for it).
inline double ownCpuSeconds()
{
    rusage self {};
    getrusage(RUSAGE_SELF, &self);
    rusage children {};
    getrusage(RUSAGE_CHILDREN, &children);
    return cpuSeconds(self) + cpuSeconds(children);
}

} // namespace bench
