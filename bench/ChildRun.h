#pragma once

// Runs a program as a child (argument vector, no shell, standard output to /dev/null) and reports its
// wall-clock time and peak resident memory.
#include "platform/shell/CloseOnExec.h"

#include <QFile>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryFile>

#include <fcntl.h>
#include <spawn.h>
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
    long peakKiB = 0;

    // Several runs one after the other: the times add up, the peak is the largest.
    ChildRun& operator+=(const ChildRun& other)
    {
        seconds += other.seconds;
        peakKiB = std::max(peakKiB, other.peakKiB);
        return *this;
    }
};

// Exits the benchmark when the program cannot start or fails. The peak comes from /usr/bin/time: a
// child's own resource usage counts the memory of the process it was started from, this benchmark.
inline ChildRun runChild(const QString& program, const QStringList& arguments)
{
    QTemporaryFile peak;
    if (!peak.open()) {
        std::fprintf(stderr, "cannot make a temporary file\n");
        std::exit(1);
    }
    std::vector<std::string> args {"/usr/bin/time",
                                   "-f",
                                   "%M",
                                   "-o",
                                   QFile::encodeName(peak.fileName()).toStdString(),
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
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "%s failed\n", args[5].c_str());
        std::exit(1);
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return {seconds, peak.readAll().trimmed().toLong()};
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

} // namespace bench
