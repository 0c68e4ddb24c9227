// The one reading of an area command's rectangle from its bound arguments, shared by the cost
// functions (and bodies) of every area command.
#include "shell/commands/commands.h"

namespace qm {

AreaArgs read_area(const BoundArgs& a, const AreaKeys& keys) {
    AreaArgs out;
    out.a = a.i32(keys.a);
    out.b = a.i32(keys.b);
    out.c = a.i32(keys.c);
    out.d = a.i32(keys.d);
    if (keys.form == AreaForm::Corners) {
        out.width = int64_t(out.c) - out.a + 1;
        out.height = int64_t(out.d) - out.b + 1;
    } else {
        out.width = out.c;
        out.height = out.d;
    }
    return out;
}

uint64_t AreaArgs::cells() const { return empty() ? 0 : uint64_t(width) * uint64_t(height); }

uint64_t AreaArgs::regions(int shift) const {
    if (empty()) return 0;
    // Corners only: the span of the rectangle's cells shifted down to coarser cells.
    const int64_t nx = (int64_t(c) >> shift) - (int64_t(a) >> shift) + 1;
    const int64_t nz = (int64_t(d) >> shift) - (int64_t(b) >> shift) + 1;
    return uint64_t(nx) * uint64_t(nz);
}

}  // namespace qm
