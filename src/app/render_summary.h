// One line at the end of a render watched on a terminal: how long it took,
// how fast it went and on how many threads.
#ifndef TRACE_APP_RENDER_SUMMARY_H
#define TRACE_APP_RENDER_SUMMARY_H

// The clock of the render: started before the first line, stopped after
// the last (the wait of +p is not the render's).
void Render_Summary_Start();
void Render_Summary_End();

// On the standard error, when it is a terminal and +v is off (the
// statistics then say the rest).
void Print_Render_Summary();

#endif
