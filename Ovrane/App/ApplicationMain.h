#pragma once

// The program: single instance, launch environment, application controller, event loop.
namespace ApplicationMain {

int run(int argc, char** argv);

} // namespace ApplicationMain
