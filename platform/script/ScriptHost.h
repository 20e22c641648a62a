#pragma once

#include <QtGlobal>

#include <chrono>

// The script host's child process (helper::Job::ScriptHost): it serves requests on descriptor 0 until its
// parent closes the channel.
namespace scripthost {

// Runs the child and gives its exit code. timeLimit: of one evaluation; memoryLimit: the bytes allowed beyond
// what the engine itself needs (0 for no limit). program: the name the application object is given.
int Run(char* program, std::chrono::milliseconds timeLimit, qint64 memoryLimit);

} // namespace scripthost
