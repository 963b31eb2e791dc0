// The program's wiring: installs the real implementation into every slot
// through which a lower library calls up (the session's game and host, the
// game's script, scene, sound and render links, the player's hooks). main
// calls it once before start-up; the assembled-program test calls the same
// function and checks every slot.
#pragma once

void Program_Wire();
