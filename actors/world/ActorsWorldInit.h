#pragma once

// The start of the actors in the world: installs the actors' port over the actor model's. Runs on
// the main thread after the actor model's start.
void ActorsWorldInit();
// Puts back the port this start replaced.
void ActorsWorldExit();
