// The warnings of a scene that parses but cannot show much: one without any
// object, one without a light source.
#ifndef TRACE_APP_SCENE_WARNINGS_H
#define TRACE_APP_SCENE_WARNINGS_H

// On the standard error when it is a terminal, after the scene has been read.
void Warn_Of_Empty_Scene();

#endif
