// A band of a picture (+s, +e) rendered with anti-aliasing so that its
// lines are those of the whole render (--exact-band).
//
// In a whole render a line's colours depend on the line above it as that
// line was left by its own anti-aliasing, which depends on the line above
// that, and so on up the picture; and the line below may still supersample
// a pixel of it. A band render begins with a fresh line above its first,
// and ends without a line below its last. Here both are made as they are
// in the whole render.
#ifndef TRACE_RENDER_EXACT_BAND_H
#define TRACE_RENDER_EXACT_BAND_H

#include "core/vector.h"

// With --exact-band and +a, when the band begins below line 0 of its
// picture.
bool Band_Needs_Line_Above();

// With --exact-band and +a, when the band ends above the last line of its
// picture.
bool Band_Needs_Line_Below();

// The line above the band, First_Line - 1, as the whole render's
// anti-aliasing leaves it before it traces First_Line: its colours into
// line, and flags all 1, as the line is never written. Traces lines above
// it until every pixel's colour is certain whatever lies further up.
void Trace_Line_Above_Band(Colour *line, unsigned char *flags);

// The last line of the band, Last_Line - 1, in line with its flags, as the
// whole render leaves it once it has traced the line below: supersampled
// where that line's pixels differ from it by at least the threshold.
void Finish_Line_Below_Band(Colour *line, unsigned char *flags);

#endif
