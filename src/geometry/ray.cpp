/*
 * Prepares the products of a ray's start and direction for the quadric test, and keeps its stack
 * of container textures and IOR values. Containing_Index is the top of that stack, -1 when empty,
 * so it must be initialized or copied before Ray_Enter or Ray_Exit.
 */
#include "geometry/ray.h"

#include "core/fatal.h"

constinit thread_local Ray *VP_Ray = nullptr;

void Make_Ray(Ray *ray) {
    const Vector &I = ray->Initial;
    const Vector &D = ray->Direction;
    ray->Initial_Squared = Vector{I.x * I.x, I.y * I.y, I.z * I.z};
    ray->Direction_Squared = Vector{D.x * D.x, D.y * D.y, D.z * D.z};
    ray->Initial_Times_Direction = Vector{I.x * D.x, I.y * D.y, I.z * D.z};
    ray->Initial_Cross_Terms = Vector{I.x * I.y, I.x * I.z, I.y * I.z};
    ray->Direction_Cross_Terms = Vector{D.x * D.y, D.x * D.z, D.y * D.z};
    // These are the factors of t in xy, xz and yz along the ray: from (1,2,0) along (3,4,0), xy is
    // 2 + 10t + 12t^2, and 3*2 + 4*1 = 10.
    ray->Mixed_Cross_Terms =
        Vector{D.x * I.y + D.y * I.x, D.x * I.z + D.z * I.x, D.y * I.z + D.z * I.y};
    ray->Quadric_Terms_Valid = 1;
}

void Initialize_Ray_Containers(Ray *ray) { ray->Containing_Index = -1; }

void Copy_Ray_Containers(Ray *dest, const Ray *src) {
    dest->Containing_Index = src->Containing_Index;
    if (dest->Containing_Index >= CONTAINER_STACK_SIZE)
        Fatal(true, true, 1, "ERROR - Containing Index too high\n");
    // Only the entries up to the index are ever read; those above it are
    // written by Ray_Enter before they are.
    for (int i = 0; i <= dest->Containing_Index; i++) {
        dest->Container_Textures[i] = src->Container_Textures[i];
        dest->Container_IORs[i] = src->Container_IORs[i];
    }
}

void Ray_Enter(Ray *ray, Texture *texture) {
    int index = ++ray->Containing_Index;
    if (index >= CONTAINER_STACK_SIZE) Fatal(true, true, 1, "Too many nested refracting objects\n");
    ray->Container_Textures[index] = texture;
    ray->Container_IORs[index] = texture->IOR;
}

void Ray_Exit(Ray *ray) {
    // Leaving the last object gives -1, which is allowed; one more exit gives -2 and is fatal.
    if (--ray->Containing_Index < -1) Fatal(true, true, 1, "Too many exits from refractions\n");
}
