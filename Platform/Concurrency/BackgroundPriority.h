#pragma once

#include <functional>
#include <string>
#include <vector>

// Work the user does not wait on frame by frame (drawing off screen, reading and inspecting a
// model for the preview) runs below the GUI thread: on busy processors the event loop, the
// display server and the paint helpers come first. Linux lets a thread lower its own priority
// but not raise it back, so only threads kept for such work are lowered.
namespace BackgroundPriority {

// Lowers the calling thread (and the threads it starts afterwards, which inherit it).
void lowerCurrentThread();

// The ids of the process's threads now, to tell later which were made meanwhile.
std::vector<long> processThreads();

// Lowers the threads made since `before` whose name `isTheirs` recognises: the threads a library
// made for a thread that ran at its own priority while it started the library (they inherit
// that priority). A thread already lower keeps its own.
void lowerThreadsMadeSince(const std::vector<long>& before, const std::function<bool(const std::string& name)>& isTheirs);

// Runs the work, lowered, on the pool kept for lowered threads (WorkPools::lowered).
void start(std::function<void()> work);

} // namespace BackgroundPriority
