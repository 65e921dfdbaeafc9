#pragma once

#include <functional>

// Work the user does not wait on frame by frame (drawing off screen, reading and inspecting a
// model for the preview) runs below the GUI thread: on busy processors the event loop, the
// display server and the paint helpers come first. Linux lets a thread lower its own priority
// but not raise it back, so only threads kept for such work are lowered.
namespace BackgroundPriority {

// Lowers the calling thread (and the threads it starts afterwards, which inherit it).
void lowerCurrentThread();

// Runs the work, lowered, on the pool kept for lowered threads (WorkPools::lowered).
void start(std::function<void()> work);

} // namespace BackgroundPriority
