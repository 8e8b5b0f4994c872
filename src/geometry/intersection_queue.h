// The pool of intersection queues: binary min-heaps on Depth, recycled last
// in, first out. One pool per thread.
#ifndef TRACE_GEOMETRY_INTERSECTION_QUEUE_H
#define TRACE_GEOMETRY_INTERSECTION_QUEUE_H

#include <cstdint>

#include "geometry/ray.h"

constexpr int PRIOQ_SLOTS = 128;
constexpr int PRIOQ_POOL_SIZE = 20;

struct Prioq {
    Prioq *Next_Free;
    Intersection *Slots;
    uint16_t Count;
    uint16_t Capacity;
};

extern constinit thread_local Prioq *prioqs;

void pq_init();
Prioq *pq_alloc();
void pq_free(Prioq *q);
Prioq *pq_new(int size);
void pq_balance(Prioq *q, unsigned entry_pos1);
void pq_add(Prioq *q, const Intersection *entry);
Intersection *pq_get_highest(Prioq *q);
int pq_is_empty(Prioq *q);
void pq_delete_highest(Prioq *q);

#endif
