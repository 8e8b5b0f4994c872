/*
 * Reads a model from a path or from memory through the library's function table and gathers its
 * triangles into one part per material index. Both entry points run the same way: open the
 * library, create a property store, import, release the store, then let Finish copy the scene and
 * release it. The points and normals are copied by value, so the Model needs none of the library's
 * memory afterwards.
 */
#include "import/model_reading.h"

#include <cctype>
#include <cmath>
#include <cstring>
#include <map>

#include "import/assimp_library.h"

namespace {

// Every polygon made triangles, the node tree's placements applied.
unsigned Post_Processing(Model_Normals normals) {
    // With the placements baked into the vertices, Take_Scene can walk the flat list of meshes
    // without visiting the nodes.
    unsigned steps =
        aiProcess_Triangulate | aiProcess_PreTransformVertices | aiProcess_ValidateDataStructure;
    // This step leaves meshes that already have normals as they are.
    if (normals == Model_Normals::COMPUTED_WHERE_MISSING) steps |= aiProcess_GenSmoothNormals;
    return steps;
}

// Formats that hold no materials, for which the library makes up one of
// its own colour (white for PLY, 0.6 grey for OFF).
bool Has_No_Materials(const char *path) {
    const char *dot = std::strrchr(path, '.');
    // A dot before the last slash belongs to a directory, so "v1.2/model" has no extension.
    if (dot == nullptr || std::strchr(dot, '/') != nullptr) return false;
    std::string extension;
    // The cast to unsigned char matters because tolower is undefined for negative values other
    // than EOF. Lower case makes ".STL" match too.
    for (const char *c = dot + 1; *c != '\0'; c++)
        extension.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(*c))));
    return extension == "ply" || extension == "stl" || extension == "off";
}

// The diffuse colour of a material, or none for the library's stand-in
// material of a model that names none.
void Material_Colour(const Assimp_Library &library, const aiMaterial *material, bool stand_in,
                     Model_Part *part) {
    // Stays false on each early return below, and the colour fields then keep what the caller put
    // there, which is zeros.
    part->Has_Colour = false;
    if (material == nullptr || stand_in) return;
    aiString name;
    if (library.Material_String(material, "?mat.name", 0, 0, &name) == aiReturn_SUCCESS &&
        std::strcmp(name.C_Str(), AI_DEFAULT_MATERIAL_NAME) == 0)
        return;
    aiColor4D colour;
    // The base colour is asked for only when the material has no diffuse one.
    if (library.Material_Colour(material, "$clr.diffuse", 0, 0, &colour) != aiReturn_SUCCESS &&
        library.Material_Colour(material, "$clr.base", 0, 0, &colour) != aiReturn_SUCCESS)
        return;
    part->Red = colour.r;
    part->Green = colour.g;
    part->Blue = colour.b;
    part->Has_Colour =
        std::isfinite(part->Red) && std::isfinite(part->Green) && std::isfinite(part->Blue);
}

Vector Of(const aiVector3D &v) { return Vector{v.x, v.y, v.z}; }

void Take_Scene(const Assimp_Library &library, const aiScene *scene, bool keep_normals,
                bool stand_in_materials, Model *model) {
    // Parts in the order of their materials.
    std::map<unsigned, Model_Part> parts;
    for (unsigned m = 0; m < scene->mNumMeshes; m++) {
        const aiMesh *mesh = scene->mMeshes[m];
        if (mesh == nullptr || mesh->mVertices == nullptr || mesh->mFaces == nullptr) continue;
        bool normals = keep_normals && mesh->mNormals != nullptr;
        // The first mesh with a material index makes the part and settles its colour; later ones
        // only add triangles.
        auto found = parts.find(mesh->mMaterialIndex);
        if (found == parts.end()) {
            Model_Part part{};
            // An index past the end of the materials gives null, and so a part without a colour.
            const aiMaterial *material = mesh->mMaterialIndex < scene->mNumMaterials
                                             ? scene->mMaterials[mesh->mMaterialIndex]
                                             : nullptr;
            Material_Colour(library, material, stand_in_materials, &part);
            found = parts.emplace(mesh->mMaterialIndex, std::move(part)).first;
        }
        // Normals is kept either empty or exactly as long as Points. If a first mesh adds 2
        // triangles without normals, there are 6 points and 0 normals; a second mesh with normals
        // then pads 6 zero vectors before adding its own.
        Model_Part &part = found->second;
        // A part where only some meshes have normals gives the others none
        // per vertex: each of their triangles is written flat.
        if (normals && part.Normals.size() < part.Points.size())
            part.Normals.resize(part.Points.size(), Vector{0, 0, 0});
        // The count is widened to size_t before the multiplication, so that three times a large
        // face count does not wrap at 32 bits where size_t is wider.
        part.Points.reserve(part.Points.size() + 3 * size_t{mesh->mNumFaces});
        for (unsigned f = 0; f < mesh->mNumFaces; f++) {
            const aiFace &face = mesh->mFaces[f];
            // Lines and points have fewer than three indices and are passed over here.
            if (face.mNumIndices != 3 || face.mIndices == nullptr) continue;
            const unsigned *index = face.mIndices;
            // One index out of range drops the whole triangle before a point is added, so Points
            // stays a multiple of three.
            if (index[0] >= mesh->mNumVertices || index[1] >= mesh->mNumVertices ||
                index[2] >= mesh->mNumVertices)
                continue;
            for (int k = 0; k < 3; k++) part.Points.push_back(Of(mesh->mVertices[index[k]]));
            if (normals) {
                for (int k = 0; k < 3; k++) part.Normals.push_back(Of(mesh->mNormals[index[k]]));
            } else if (!part.Normals.empty()) {
                // An earlier mesh gave this part normals, so the triangle adds three zero vectors
                // to keep the two lists equally long.
                part.Normals.resize(part.Points.size(), Vector{0, 0, 0});
            }
        }
    }
    // Appends to the parts the model already holds, if any; the map supplies them by rising
    // material index.
    for (auto &[index, part] : parts) model->Parts.push_back(std::move(part));
}

// Takes over the scene: once its contents are copied it is released here, so callers must not use
// it again.
bool Finish(const Assimp_Library &library, const aiScene *scene, Model_Normals normals,
            bool stand_in_materials, Model *model, std::string *problem) {
    if (scene == nullptr) {
        const char *why = library.Error_String();
        *problem = why != nullptr && *why != '\0' ? why : "not a model the library can read";
        // One line, whatever the library says.
        for (char &c : *problem)
            if (c == '\n' || c == '\r') c = ' ';
        while (!problem->empty() && problem->back() == ' ') problem->pop_back();
        return false;
    }
    Take_Scene(library, scene, normals != Model_Normals::NONE, stand_in_materials, model);
    library.Release_Import(scene);
    return true;
}

// The store goes back with no property set, and the caller must release it.
aiPropertyStore *Properties(const Assimp_Library &library) {
    // Lines and points are kept by the library, and skipped here, so that a
    // model of them alone is one without triangles, not one it cannot read.
    return library.Create_Properties();
}

}  // namespace

bool Read_Model_File(const char *path, Model_Normals normals, Model *model, std::string *problem) {
    const Assimp_Library *library = Open_Assimp_Library(problem);
    if (library == nullptr) return false;
    aiPropertyStore *store = Properties(*library);
    const aiScene *scene = library->Import_File(path, Post_Processing(normals), nullptr, store);
    // The store serves the import call alone, so it is released before the result is examined,
    // whether or not the import worked.
    library->Release_Properties(store);
    return Finish(*library, scene, normals, Has_No_Materials(path), model, problem);
}

bool Read_Model_Memory(const void *data, size_t size, Model_Normals normals, Model *model,
                       std::string *problem) {
    const Assimp_Library *library = Open_Assimp_Library(problem);
    if (library == nullptr) return false;
    // The library takes the length as an unsigned, and the cast below would cut a larger size:
    // 4294967306 bytes would be passed as 10.
    if (size > 0xffffffffu) {
        *problem = "the model is too big";
        return false;
    }
    aiPropertyStore *store = Properties(*library);
    const aiScene *scene =
        library->Import_Memory(static_cast<const char *>(data), static_cast<unsigned>(size),
                               Post_Processing(normals), "", store);
    library->Release_Properties(store);
    return Finish(*library, scene, normals, false, model, problem);
}
