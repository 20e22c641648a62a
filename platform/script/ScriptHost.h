#pragma once

// The script host's child process: any program that links the script host becomes it when started
// with scriptchannel::kHostFlag, before its own main runs. Arguments after the flag: the parent's
// process id, the time limit of one evaluation in milliseconds, and the memory allowed beyond what
// the engine itself needs, in bytes (0 for no limit). It serves requests on descriptor 0.
namespace scripthost {

// Runs the child and gives its exit code.
int Run(int argc, char** argv);
// The flag that starts the child; whoever starts one through it links the code above.
const char* Flag();

} // namespace scripthost
