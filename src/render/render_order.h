// Whether a render must run on one thread because its colours or its text
// depend on the order in which the pixels are traced. Reads the scene and
// the settings only.
#ifndef TRACE_RENDER_RENDER_ORDER_H
#define TRACE_RENDER_RENDER_ORDER_H

// True when the colours depend on the order in which pixels are traced (a
// texture with nonzero Randomness draws from the one generator) or when +z
// prints from deep inside every ray: such a render runs on one thread.
bool Render_Order_Matters();

#endif
