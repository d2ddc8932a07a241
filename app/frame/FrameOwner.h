#pragma once

// The own actor the main frame's creation makes: from the box default when no description is
// kept, with interface sounds silent meanwhile, and hidden until a room shows it.
class CActor;

// The own actor, or null when none could be made (the owner module has reported it).
CActor* FrameCreateOwner();
