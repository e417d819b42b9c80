// Scattered points with values and optional names, kept in block arrays of 256 elements, in
// a grid that carries the frame a surface of the points is computed into.
//
// Allocation failures: the operations that allocate report the failure through err_mess
// ("NEW = NULL ") and return false (ArealDistribution null); the object keeps what it held
// before the call.
#pragma once
#include <cstdint>

#include "ovnumerics/export.h"
#include "ovnumerics/net.h"
#include "ovnumerics/table.h"

struct OV_NUMERICS_API T_point_XY {
    double x, y;

    T_point_XY() = default; // leaves x and y as they are
    T_point_XY(double px, double py) : x(px), y(py) {}
    void set(double px, double py) {
        x = px;
        y = py;
    }
};

// A block array: element i lives in block i >> 8 at position i & 255. The header is a plain
// value: copying it shares the blocks, and only one holder may Release them.
template <class T> struct BlkArr {
    static constexpr int kBlockSize = 256;

    int32_t nBlocks = 0;  // blocks allocated
    int32_t count = 0;    // elements in use
    T **blocks = nullptr; // nBlocks + 1 block pointers, the last null

    T &operator[](int i) { return blocks[i >> 8][i & (kBlockSize - 1)]; }
    const T &operator[](int i) const { return blocks[i >> 8][i & (kBlockSize - 1)]; }

    // An empty array with n blocks (n >= 1); whatever the header held is not freed. False
    // when out of memory: the header is left empty.
    bool Start(int n);
    // Grows to n blocks, keeping the blocks there are: a new table with room for the old
    // pointers, the new blocks and the terminating null. False when out of memory: unchanged.
    bool Grow(int n);
    // Frees every block and the table; both numbers become 0.
    void Release();
    // Empties the header without freeing anything (another holder frees the blocks).
    void Forget();
};

// One entry of a thinning list.
struct OV_NUMERICS_API T_ps {
    int32_t index; // point index
    int32_t col;
    int32_t row;
    uint8_t keep; // 1 = keep
};

extern template struct OV_NUMERICS_API BlkArr<T_point_XY>;
extern template struct OV_NUMERICS_API BlkArr<char *>;
extern template struct OV_NUMERICS_API BlkArr<float>;
extern template struct OV_NUMERICS_API BlkArr<T_ps>;

// Ownership: values and name belong to the object; names and points belong to all objects
// that hold the same counter, and the last of them to be released frees them. A copy (copy
// construction or assignment) refers to the same arrays and counter without counting itself
// and owns nothing it shares: releasing it frees none of them, so the object it was copied
// from must outlive it.
class OV_NUMERICS_API T_point_data : public T_net_parm {
public:
    int32_t tag = 0;
    char *name = nullptr; // owned copy of the data set's name (set by Init)
    BlkArr<char *> names; // point names; may be empty
    BlkArr<T_point_XY> points;
    BlkArr<float> values;
    int32_t *counter = nullptr; // count of the objects that share names and points
    int32_t value = 0;          // the third argument of Init
    float blank = 0;            // marker of a missing value (the grid's own is T_net_parm::blank)
    bool ownsPoints = true;     // false in a copy

    T_point_data();
    T_point_data(const T_point_data &other);
    T_point_data &operator=(const T_point_data &other);
    ~T_point_data() override;

    using T_net_parm::Init;

    // tag 0, counter and name null (nothing freed).
    void Init0();
    // Loads the table's points, values and names, the values' range, a default frame and the
    // table's title; the object becomes the first holder of a new counter. What it held
    // before is released first.
    bool AcceptTable(const TTable &table);
    // Attaches to arrays built elsewhere: the block-array headers are copied (the blocks are
    // shared), name is copied, and the shared count becomes 1 when firstUser is nonzero, else
    // grows by one. The values array becomes this object's: give each object its own. A null
    // counter gives the object a count of its own.
    bool Init(const char *name, int firstUser, int value, int32_t *counter, float blank,
              BlkArr<T_point_XY> &points, BlkArr<char *> &names, BlkArr<float> &values);
    // Releases values and name, leaves the object as a holder of the shared arrays (freeing
    // them when it was the last), then frees the grid part.
    void Done();
    // A default frame of 100 columns over the points (the grid's blank becomes -999999.0).
    void SetScale();
    void MaxMinXY();
    void MaxMinZ();
    // The default lag of a variogram: 2% of the frame's diagonal.
    float DefineVarXlag() const;
    // A new array of cols x rows point counts over the frame (column + cols x row); the caller
    // frees it with delete[]. Null when cols or rows is below 1 or out of memory.
    int32_t *ArealDistribution(int cols, int rows) const;
    // Marks points for thinning on a square net of side d: list gets an entry per point and
    // kept the number still marked keep. False when out of memory (kept unchanged).
    bool ThinOut_init(float d, BlkArr<T_ps> &list, int &kept) const;
    void ThinOut_clear(BlkArr<T_ps> &list, int n);

private:
    void ReleasePoints();
};
