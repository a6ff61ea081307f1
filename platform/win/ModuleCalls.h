// Whether a call of the module runs, as the libraries beneath it see it: their static objects
// stay at the process's exit while one does, since its thread still uses them (StaticObjects.cpp).
#pragma once

inline namespace ecwin {

// The module marks each of its calls as it takes the module for it and as it lets it go.
void ModuleCallTaken();
void ModuleCallLetGo();
// Whether a call of the module runs now, in any thread.
bool ModuleCallRuns();

}  // namespace ecwin
