#include "geometry/intersection_queue.h"

#include <memory>
#include <new>

#include "core/fatal.h"

constinit thread_local Prioq *prioqs = nullptr;

// The queues of this thread, made by its first pq_init and given back when
// it ends. Their slots are not in the thread's static storage, which every
// new thread has zeroed before it runs: at 160 KB they took most of the
// start of each render thread.
static thread_local Prioq Pool[PRIOQ_POOL_SIZE];
static thread_local std::unique_ptr<Intersection[][PRIOQ_SLOTS]> Pool_Slots;

void pq_init() {
    if (Pool_Slots == nullptr) Pool_Slots.reset(new Intersection[PRIOQ_POOL_SIZE][PRIOQ_SLOTS]);
    prioqs = nullptr;
    for (int i = 0; i < PRIOQ_POOL_SIZE; i++) {
        Prioq *q = &Pool[i];
        q->Next_Free = prioqs;
        prioqs = q;
        q->Slots = Pool_Slots[i];
        q->Count = 0;
        q->Capacity = 0;
    }
}

Prioq *pq_alloc() {
    Prioq *q = prioqs;
    if (q == nullptr) Fatal(true, false, 1, "\nOut of prioqs");
    prioqs = q->Next_Free;
    return q;
}

void pq_free(Prioq *q) {
    q->Next_Free = prioqs;
    prioqs = q;
}

Prioq *pq_new(int size) {
    if (size > PRIOQ_SLOTS) return nullptr;
    Prioq *q = pq_alloc();
    q->Capacity = static_cast<uint16_t>(size);
    q->Count = 0;
    return q;
}

static void swap_entries(Intersection *a, Intersection *b) {
    Intersection temp = *a;
    *a = *b;
    *b = temp;
}

void pq_balance(Prioq *q, unsigned entry_pos1) {
    Intersection *slots = q->Slots;
    unsigned i = entry_pos1;
    unsigned child = 2 * i;
    if (child < q->Capacity && child <= q->Count) {
        unsigned c;
        if (child + 1 > q->Count)
            c = child;
        else
            c = (slots[child].Depth < slots[child + 1].Depth) ? child : child + 1;
        if (slots[i].Depth > slots[c].Depth) {
            swap_entries(&slots[i], &slots[c]);
            pq_balance(q, c);
        }
    }
    if (i >= 2) {
        unsigned p = i / 2;
        if (slots[i].Depth < slots[p].Depth) {
            swap_entries(&slots[i], &slots[p]);
            pq_balance(q, p);
        }
    }
}

void pq_add(Prioq *q, const Intersection *entry) {
    q->Count++;
    if (q->Count >= q->Capacity) q->Count--;
    q->Slots[q->Count] = *entry;
    pq_balance(q, q->Count);
}

Intersection *pq_get_highest(Prioq *q) { return q->Count >= 1 ? &q->Slots[1] : nullptr; }

int pq_is_empty(Prioq *q) { return q->Count == 0 ? 1 : 0; }

void pq_delete_highest(Prioq *q) {
    q->Slots[1] = q->Slots[q->Count];
    q->Count--;
    pq_balance(q, 1);
}
