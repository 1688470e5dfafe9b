#pragma once
// Work done ahead of need (reads and set-up for the first window) runs beside
// the user-interface thread, which is what the user waits for. On a busy
// processor the scheduler shares time evenly between them; a thread that
// steps back lets the user-interface thread run first whenever it can, and
// still runs on any processor left idle.

// Lowers the calling thread's scheduling priority for the rest of its life.
// For threads of their own that end with their work: a pooled thread would
// keep it for every later task, and only a privileged user may raise it again.
void ZMStepBackForUserInterface();
