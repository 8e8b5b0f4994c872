// Parsing textures and colour maps.
#ifndef TRACE_LANGUAGE_PARSE_TEXTURES_H
#define TRACE_LANGUAGE_PARSE_TEXTURES_H

#include "scene/frame.h"

Texture *Parse_Texture();
::Colour_Map *Parse_Colour_Map();

#endif
