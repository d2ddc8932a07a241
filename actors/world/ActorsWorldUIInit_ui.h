#pragma once

// The windowed start of the actors in the world: called once the first wx windows exist (as the
// toolkit's windowed start is) and ended before the windows go. It puts the actor choice dialog
// (template 332) on its own window, which paints the preview, and the Perform player on its
// dialog (template 384) with toolbar and step timer; every other dialog of the actors runs on the
// toolkit's modal runner.
void ActorsWorldUIInit();
void ActorsWorldUIExit();
