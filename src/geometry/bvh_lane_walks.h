// The walks of a bounding hierarchy in one kind of lanes: included by
// geometry/bvh_walks.h once for two halves of four lanes and doubles
// (TRACE_BVH_LANES_AVX2 0) and once, under the AVX2 target, for eight lanes
// (1). Every kind does the same arithmetic lane by lane, so a ray visits
// the same leaves in the same order whichever walks it.
//
// No include guard: it is meant to be included twice, in two namespaces.

#if TRACE_BVH_LANES_AVX2

// Eight floats in one register.
struct Floats8 {
    typedef float Scalar;
    __m256 v;
};
inline Floats8 Splat(float f, Floats8) { return {_mm256_set1_ps(f)}; }
inline Floats8 Load(const float *p, Floats8) { return {_mm256_loadu_ps(p)}; }
inline void Store(float *p, Floats8 a) { _mm256_storeu_ps(p, a.v); }
inline Floats8 operator-(Floats8 a, Floats8 b) { return {_mm256_sub_ps(a.v, b.v)}; }
inline Floats8 operator*(Floats8 a, Floats8 b) { return {_mm256_mul_ps(a.v, b.v)}; }
// As maxps and minps: the second operand when the comparison fails.
inline Floats8 Max(Floats8 a, Floats8 b) { return {_mm256_max_ps(a.v, b.v)}; }
inline Floats8 Min(Floats8 a, Floats8 b) { return {_mm256_min_ps(a.v, b.v)}; }
// Lane c's a <= b as bit c (false for NaN, as <=).
inline unsigned Le_Bits(Floats8 a, Floats8 b) {
    return static_cast<unsigned>(_mm256_movemask_ps(_mm256_cmp_ps(a.v, b.v, _CMP_LE_OQ)));
}

#else

// Eight floats as two halves of four.
struct Floats8 {
    typedef float Scalar;
    bvh_lanes::Floats lo, hi;
};
inline Floats8 Splat(float f, Floats8) {
    const bvh_lanes::Floats x = {f, f, f, f};
    return {x, x};
}
inline Floats8 Load(const float *p, Floats8) {
    bvh_lanes::Floats lo, hi;
    std::memcpy(&lo, p, sizeof lo);
    std::memcpy(&hi, p + 4, sizeof hi);
    return {lo, hi};
}
inline void Store(float *p, Floats8 a) {
    std::memcpy(p, &a.lo, sizeof a.lo);
    std::memcpy(p + 4, &a.hi, sizeof a.hi);
}
inline Floats8 operator-(Floats8 a, Floats8 b) { return {a.lo - b.lo, a.hi - b.hi}; }
inline Floats8 operator*(Floats8 a, Floats8 b) { return {a.lo * b.lo, a.hi * b.hi}; }
inline Floats8 Max(Floats8 a, Floats8 b) {
    return {bvh_lanes::Max(a.lo, b.lo), bvh_lanes::Max(a.hi, b.hi)};
}
inline Floats8 Min(Floats8 a, Floats8 b) {
    return {bvh_lanes::Min(a.lo, b.lo), bvh_lanes::Min(a.hi, b.hi)};
}
inline unsigned Le_Bits(Floats8 a, Floats8 b) {
    return bvh_lanes::Bits(a.lo <= b.lo) | bvh_lanes::Bits(a.hi <= b.hi) << 4;
}

// Eight doubles lane by lane, for the rare ray that starts beyond the
// floats' reach.
struct Doubles8 {
    typedef double Scalar;
    double v[8];
};
inline Doubles8 Splat(double f, Doubles8) {
    Doubles8 r;
    for (int i = 0; i < 8; i++) r.v[i] = f;
    return r;
}
inline Doubles8 Load(const float *p, Doubles8) {
    Doubles8 r;
    for (int i = 0; i < 8; i++) r.v[i] = p[i];
    return r;
}
inline void Store(double *p, const Doubles8 &a) { std::memcpy(p, a.v, sizeof a.v); }
inline Doubles8 operator-(const Doubles8 &a, const Doubles8 &b) {
    Doubles8 r;
    for (int i = 0; i < 8; i++) r.v[i] = a.v[i] - b.v[i];
    return r;
}
inline Doubles8 operator*(const Doubles8 &a, const Doubles8 &b) {
    Doubles8 r;
    for (int i = 0; i < 8; i++) r.v[i] = a.v[i] * b.v[i];
    return r;
}
inline Doubles8 Max(const Doubles8 &a, const Doubles8 &b) {
    Doubles8 r;
    for (int i = 0; i < 8; i++) r.v[i] = a.v[i] > b.v[i] ? a.v[i] : b.v[i];
    return r;
}
inline Doubles8 Min(const Doubles8 &a, const Doubles8 &b) {
    Doubles8 r;
    for (int i = 0; i < 8; i++) r.v[i] = a.v[i] < b.v[i] ? a.v[i] : b.v[i];
    return r;
}
inline unsigned Le_Bits(const Doubles8 &a, const Doubles8 &b) {
    unsigned bits = 0;
    for (int i = 0; i < 8; i++) bits |= static_cast<unsigned>(a.v[i] <= b.v[i]) << i;
    return bits;
}

#endif

// A ray prepared for the eight-lane test in one precision: where the ray
// enters each slab (the low face going up that axis) as the byte offset of
// that face's row in a node. Boxes grown by a margin on every side
// (Grown) are tested by moving the start forward against the faces the ray
// enters by and back against those it leaves by (Far_Origin); the others
// keep the registers that a second start would take.
template <typename Lanes, bool Grown>
struct Wide_Ray {
    Lanes Origin[3];  // unused by a walk of faces that are less the start already
    Lanes Far_Origin[Grown ? 3 : 1];
    Lanes Inverse[3];
    uint32_t Near[3], Far[3];
};

template <typename Lanes, bool Grown>
inline Wide_Ray<Lanes, Grown> Wide_Ray_Of(const Vector &origin, const Vector &direction,
                                          double grow) {
    typedef typename Lanes::Scalar Scalar;
    // A huge finite stand-in for 1/0 keeps 0 * (1/0) from giving NaN for a
    // start on a face; the pad keeps it from cutting a slab the ray is in.
    constexpr Scalar huge = sizeof(Scalar) == 4 ? Scalar(1.0e38) : Scalar(1.0e300);
    Wide_Ray<Lanes, Grown> r;
    const double o[3] = {origin.x, origin.y, origin.z};
    const double d[3] = {direction.x, direction.y, direction.z};
    for (int k = 0; k < 3; k++) {
        Scalar inverse = d[k] == 0.0 ? huge : static_cast<Scalar>(1.0 / d[k]);
        // By the sign bit, without a branch: the signs of rays are no pattern.
        uint32_t down = static_cast<uint32_t>(std::signbit(inverse));
        if constexpr (Grown) {
            double ahead = down ? -grow : grow;
            r.Origin[k] = Splat(static_cast<Scalar>(o[k] + ahead), Lanes{});
            r.Far_Origin[k] = Splat(static_cast<Scalar>(o[k] - ahead), Lanes{});
        } else {
            r.Origin[k] = Splat(static_cast<Scalar>(o[k]), Lanes{});
        }
        r.Inverse[k] = Splat(inverse, Lanes{});
        uint32_t lo = static_cast<uint32_t>(offsetof(Bvh_Node, Lo) + sizeof(float) * BVH_WIDTH * k);
        uint32_t hi = static_cast<uint32_t>(offsetof(Bvh_Node, Hi) + sizeof(float) * BVH_WIDTH * k);
        r.Near[k] = lo + down * (hi - lo);
        r.Far[k] = hi - down * (hi - lo);
    }
    return r;
}

inline const float *Row(const Bvh_Node &node, uint32_t offset) {
    return reinterpret_cast<const float *>(reinterpret_cast<const char *>(&node) + offset);
}

// Where the ray enters each child's box (into *enter) and where it leaves
// it (*leave), unbounded ahead. Octant, when not -1, is the ray's octant of
// directions (bit k set when it goes down axis k, as Wide_Ray_Of finds
// it), which fixes the rows of the faces; From_Start, that the node's faces
// are less the ray's start already (see Eye_Nodes), which leaves out the
// subtraction. The same arithmetic either way.
template <int Octant, bool From_Start, typename Lanes, bool Grown>
inline __attribute__((always_inline)) void Slabs_Of(const Bvh_Node &node,
                                                    const Wide_Ray<Lanes, Grown> &ray,
                                                    Lanes *enter, Lanes *leave) {
    static_assert(!(From_Start && Grown));
    Lanes t0 = Splat(typename Lanes::Scalar(0), Lanes{}), t1;
    for (int k = 0; k < 3; k++) {
        const float *near_row, *far_row;
        if constexpr (Octant < 0) {
            near_row = Row(node, ray.Near[k]);
            far_row = Row(node, ray.Far[k]);
        } else {
            const bool down = (Octant >> k) & 1;
            near_row = down ? node.Hi[k] : node.Lo[k];
            far_row = down ? node.Lo[k] : node.Hi[k];
        }
        Lanes a, b;
        if constexpr (From_Start) {
            a = Load(near_row, Lanes{}) * ray.Inverse[k];
            b = Load(far_row, Lanes{}) * ray.Inverse[k];
        } else {
            const Lanes *far_origin = &ray.Origin[k];
            if constexpr (Grown) far_origin = &ray.Far_Origin[k];
            a = (Load(near_row, Lanes{}) - ray.Origin[k]) * ray.Inverse[k];
            b = (Load(far_row, Lanes{}) - *far_origin) * ray.Inverse[k];
        }
        t0 = Max(t0, a);
        t1 = k == 0 ? b : Min(t1, b);
    }
    *enter = t0;
    *leave = t1;
}

// The children of a node whose boxes the ray meets, by their bits, with
// their entry depths: nearest first in order[0 .. returned count).
template <typename Scalar>
inline __attribute__((always_inline)) int Nearest_First(unsigned bits, const Scalar *enter,
                                                        int order[BVH_WIDTH]) {
    if (bits == 0) return 0;
    int first = __builtin_ctz(bits);
    bits &= bits - 1;
    order[0] = first;
    if (bits == 0) return 1;
    if ((bits & (bits - 1)) == 0) {
        // Two, the commonest case after one: by a selection, not a branch
        // that the unpatterned depths would mispredict half the time.
        const int second = __builtin_ctz(bits);
        const int swap = -static_cast<int>(enter[first] > enter[second]);
        const int both = first ^ second;
        order[0] = first ^ (both & swap);
        order[1] = second ^ (both & swap);
        return 2;
    }
    int n = 1;
    do {
        int c = __builtin_ctz(bits);
        bits &= bits - 1;
        int j = n++;
        for (; j > 0 && enter[order[j - 1]] > enter[c]; j--) order[j] = order[j - 1];
        order[j] = c;
    } while (bits != 0);
    return n;
}

// Each walk takes a value of its lanes and std::bool_constant<Grown>, so
// that the call finds the walks of its lanes by the argument types.
// With From_Start, nodes are the tree's with their faces less the start.
template <bool From_Start = false, typename Lanes, bool Grown, typename Leaf, typename Limit>
inline void Nearest_Walk(Lanes, std::bool_constant<Grown>, const Bvh_Node *nodes,
                         const Vector &origin, const Vector &direction, double grow, Leaf &&leaf,
                         Limit &&limit) {
    typedef typename Lanes::Scalar Scalar;
    const Wide_Ray<Lanes, Grown> ray = Wide_Ray_Of<Lanes, Grown>(origin, direction, grow);
    struct Pending {
        uint32_t Child;
        uint8_t Count;
        uint8_t Gate;
        Scalar Enter;
    } stack[BVH_STACK_SIZE];
    int top = 0;
    // The child in hand: the nearest of the last node's, walked without a
    // trip through the stack.
    uint32_t child = 0;
    unsigned count = 0;
    // Only a leaf finds hits, so the limit and its margin are worked out
    // once after each.
    double prune = Prune_Depth(limit());
    for (;;) {
        if (count > 0) {
            leaf(child, count);
            prune = Prune_Depth(limit());
        } else {
            const Bvh_Node &node = nodes[child];
            Lanes enter_lanes, leave_lanes;
            Slabs_Of<-1, From_Start>(node, ray, &enter_lanes, &leave_lanes);
            Scalar enter[BVH_WIDTH];
            Store(enter, enter_lanes);
            int order[BVH_WIDTH];
            int n = Nearest_First(Le_Bits(enter_lanes, leave_lanes), enter, order);
            for (int i = n - 1; i > 0; i--) {
                int c = order[i];
                stack[top++] = {node.Child[c], node.Count[c],
                                static_cast<uint8_t>((node.Gates >> c) & 1), enter[c]};
            }
            if (n > 0) {
                int c = order[0];
                // A box that starts beyond the nearest hit so far holds no nearer one.
                if (((node.Gates >> c) & 1) || !(double(enter[c]) > prune)) {
                    child = node.Child[c];
                    count = node.Count[c];
                    continue;
                }
            }
        }
        for (;;) {
            if (top == 0) return;
            const Pending p = stack[--top];
            if (!p.Gate && double(p.Enter) > prune) continue;
            child = p.Child;
            count = p.Count;
            break;
        }
    }
}

template <int Octant, typename Lanes, bool Grown, typename Leaf, typename Keep>
inline void Segment_Walk_In(const Bvh_Tree &tree, const Vector &origin, const Vector &direction,
                            double grow, double far, Leaf &&leaf, Keep &&keep) {
    typedef typename Lanes::Scalar Scalar;
    const Bvh_Node *nodes = tree.Nodes.data();
    const Wide_Ray<Lanes, Grown> ray = Wide_Ray_Of<Lanes, Grown>(origin, direction, grow);
    // The end, rounded up (a double is the end itself).
    Scalar end = static_cast<Scalar>(far);
    if constexpr (std::is_same_v<Scalar, float>)
        if (static_cast<double>(end) < far) end = Float_Above(end);
    const Lanes ends = Splat(end, Lanes{});
    struct Pending {
        uint32_t Child;
        uint32_t Count;
    } stack[BVH_STACK_SIZE];
    int top = 0;
    uint32_t child = 0;  // in hand, as in the nearest walk
    uint32_t count = 0;
    for (;;) {
        if (count > 0) {
            if (leaf(child, count)) return;
        } else {
            const Bvh_Node &node = nodes[child];
            Lanes enter_lanes, leave_lanes;
            Slabs_Of<Octant, false>(node, ray, &enter_lanes, &leave_lanes);
            unsigned bits = Le_Bits(enter_lanes, leave_lanes) &
                            (Le_Bits(enter_lanes, ends) | node.Gates);
            bits = keep(child, bits);
            // In the children's order, not by depth: with eight children a
            // node the sort costs more than the earlier stops it brings.
            if (bits != 0) {
                const int first = __builtin_ctz(bits);
                for (unsigned rest = bits & (bits - 1); rest != 0;) {
                    const int c = 31 - __builtin_clz(rest);
                    rest &= ~(1u << c);
                    stack[top++] = {node.Child[c], node.Count[c]};
                }
                child = node.Child[first];
                count = node.Count[first];
                continue;
            }
        }
        if (top == 0) return;
        const Pending p = stack[--top];
        child = p.Child;
        count = p.Count;
    }
}

// The segment walk, with the faces' rows fixed for each of the eight
// octants of directions in the commonest case (eight lanes of AVX2, boxes
// not grown): the same boxes, tested in the same order.
template <typename Lanes, bool Grown, typename Leaf, typename Keep>
inline void Segment_Walk(Lanes, std::bool_constant<Grown>, const Bvh_Tree &tree,
                         const Vector &origin, const Vector &direction, double grow, double far,
                         Leaf &&leaf, Keep &&keep) {
#if TRACE_BVH_LANES_AVX2
    if constexpr (!Grown) {
        // Wide_Ray_Of's sign of each inverse: a zero goes up.
        const int octant = (direction.x < 0.0 ? 1 : 0) | (direction.y < 0.0 ? 2 : 0) |
                           (direction.z < 0.0 ? 4 : 0);
        switch (octant) {
        case 0: return Segment_Walk_In<0, Lanes, Grown>(tree, origin, direction, grow, far, leaf, keep);
        case 1: return Segment_Walk_In<1, Lanes, Grown>(tree, origin, direction, grow, far, leaf, keep);
        case 2: return Segment_Walk_In<2, Lanes, Grown>(tree, origin, direction, grow, far, leaf, keep);
        case 3: return Segment_Walk_In<3, Lanes, Grown>(tree, origin, direction, grow, far, leaf, keep);
        case 4: return Segment_Walk_In<4, Lanes, Grown>(tree, origin, direction, grow, far, leaf, keep);
        case 5: return Segment_Walk_In<5, Lanes, Grown>(tree, origin, direction, grow, far, leaf, keep);
        case 6: return Segment_Walk_In<6, Lanes, Grown>(tree, origin, direction, grow, far, leaf, keep);
        default: return Segment_Walk_In<7, Lanes, Grown>(tree, origin, direction, grow, far, leaf, keep);
        }
    }
#endif
    Segment_Walk_In<-1, Lanes, Grown>(tree, origin, direction, grow, far, leaf, keep);
}

// Every leaf whose box the line ahead meets, in no particular order.
template <typename Lanes, bool Grown, typename Leaf>
inline void All_Walk(Lanes, std::bool_constant<Grown>, const Bvh_Tree &tree, const Vector &origin,
                     const Vector &direction, double grow, Leaf &&leaf) {
    const Bvh_Node *nodes = tree.Nodes.data();
    const Wide_Ray<Lanes, Grown> ray = Wide_Ray_Of<Lanes, Grown>(origin, direction, grow);
    uint32_t stack[BVH_STACK_SIZE];
    int top = 0;
    stack[top++] = 0;
    while (top > 0) {
        const Bvh_Node &node = nodes[stack[--top]];
        Lanes enter, leave;
        Slabs_Of<-1, false>(node, ray, &enter, &leave);
        for (unsigned bits = Le_Bits(enter, leave); bits != 0; bits &= bits - 1) {
            int c = __builtin_ctz(bits);
            if (node.Count[c] > 0)
                leaf(node.Child[c], node.Count[c]);
            else
                stack[top++] = node.Child[c];
        }
    }
}
