// The Open Asset Import Library, opened when a model is imported and not
// before: a render never loads it.
#ifndef TRACE_IMPORT_ASSIMP_LIBRARY_H
#define TRACE_IMPORT_ASSIMP_LIBRARY_H

#include <assimp/cimport.h>
#include <assimp/material.h>
#include <assimp/config.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <string>

// The library's C functions that the importer calls.
struct Assimp_Library {
    decltype(&aiImportFileExWithProperties) Import_File;
    decltype(&aiImportFileFromMemoryWithProperties) Import_Memory;
    decltype(&aiReleaseImport) Release_Import;
    decltype(&aiGetErrorString) Error_String;
    decltype(&aiCreatePropertyStore) Create_Properties;
    decltype(&aiReleasePropertyStore) Release_Properties;
    decltype(&aiSetImportPropertyInteger) Set_Integer;
    decltype(&aiGetMaterialColor) Material_Colour;
    decltype(&aiGetMaterialString) Material_String;
};

// The library, opened once; null with the reason in *problem when it
// cannot be.
const Assimp_Library *Open_Assimp_Library(std::string *problem);

#endif
