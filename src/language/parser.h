// The parser of the scene language: the scene statements, the camera, fog
// and declarations.
#ifndef TRACE_LANGUAGE_PARSER_H
#define TRACE_LANGUAGE_PARSER_H

#include "scene/frame.h"

// The frame being filled.
extern Frame_Struct *Parsing_Frame_Ptr;

// Reads the whole scene from the tokenizer into frame.
void Parse(Frame_Struct *frame);

// Scene statements and their parts.
void Parse_Frame();
void Parse_Viewpoint(Viewpoint *viewpoint);
void Parse_Fog();
void Parse_Declare();
void Add_Composite_Light_Source(Composite_Object *composite);

#endif
