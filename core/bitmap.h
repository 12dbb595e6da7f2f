// The one image record: 32-bit 0xAARRGGBB pixels with an inverted alpha (0x00 opaque, 0xFF
// transparent), a 1-bit collision mask, and the row-run form in which every loaded image is
// kept so that the software renderer can skip transparent spans without touching them.
//
// Row-run form, one record per row: word 0 is N, the record's length in words (N included);
// then runs whose pixel counts add up to the width. A run header holds the count in bits 0-23
// and a tag in bits 24-31: tag 0xFF is a transparent run with no pixel words, any other tag a
// literal run followed by exactly count pixel words. The two kinds alternate.
#pragma once

#include <cstdint>

class packfile;

// Limits for images that come from files: a side below 2^24 (the run header's count field)
// and at most this many pixel bytes, so that every size derived from a header fits in 32 bits.
constexpr int32_t max_image_side = (1 << 24) - 1;
constexpr int64_t max_image_bytes = int64_t(64) << 20;
// What a loaded image keeps, its row-run words and its mask, is bounded alike: a transparent
// image one pixel wide packs to 2 words and a mask byte per row, so a 229 KB member of
// 1 x 16777215 pixels would keep 144 MiB. The bound leaves room above the pixel bound for the
// row records and the mask of an image of the usual shape: an opaque 4096 x 4096 picture, the
// largest square the pixel bound takes, keeps 66 MiB and still loads.
constexpr int64_t max_image_kept_bytes = int64_t(80) << 20;

constexpr uint32_t transparent_pixel = 0xFF000000u;
constexpr uint32_t run_count_mask = 0x00FFFFFFu;

inline bool is_transparent(uint32_t pixel) {
    return (pixel >> 24) == 0xFF;
}
inline int32_t run_count(uint32_t header) {
    return int32_t(header & run_count_mask);
}
inline bool run_is_transparent(uint32_t header) {
    return (header >> 24) == 0xFF;
}

// True when w x h is a size this system accepts for an image read from a file: its pixels fit
// max_image_bytes, and the least its row-run form and mask can take (every row record holds its
// length word and a run header) fits max_image_kept_bytes.
bool image_size_valid(int64_t width, int64_t height);

struct bitmap {
    uint32_t *pixels = nullptr; // raw width x height words, or the row-run form
    int32_t width = 0;
    int32_t height = 0;
    int32_t external = 0;    // 1 when pixels belong to someone else
    uint8_t *mask = nullptr; // (width + 7) / 8 bytes per row, height rows
    uint8_t *raw = nullptr;  // unaligned block behind 32-byte aligned pixels
    int32_t runs = 0;        // 1 while pixels hold the row-run form (set by pack_runs)

    bitmap() = default;
    ~bitmap() { release(); }
    bitmap(const bitmap &) = delete;
    bitmap &operator=(const bitmap &) = delete;

    // Releases, then allocates width x height pixel words (32-byte aligned inside one block when
    // aligned is non-zero) and a mask. Contents are not cleared. 0 (and an empty bitmap) when
    // the size is not positive or the allocation fails.
    int create(int32_t width, int32_t height, int aligned);
    // Frees what the bitmap owns; width and height keep their values.
    void release();
    // Adopts caller-owned raw pixels (external, no mask).
    void wrap(uint32_t *pixels, int32_t width, int32_t height);

    // Loads a packed image member into the row-run form with its mask. 1, or 0 after appending
    // "Can not open file %s from .pak file.\n" or "Can not read from file %s\n".
    int load_packed(packfile &pack, const char *member_name, char **error);
    // The same from the member's data bytes (after the seed header) held in memory.
    int load_packed_bytes(const uint8_t *data, int64_t size, const char *member_name, char **error);

    // Plain files: width, height, width x height pixel words, little-endian.
    int load_raw(const char *path, char **error);
    int save_raw(const char *path, char **error) const;

    // Raw pixels (owned plain array) -> row-run form. 0 when the form is already packed, the
    // pixels are not a plain owned array, the row-run words and the mask would take more than
    // max_image_kept_bytes (counted before anything is allocated), or the allocation fails.
    int pack_runs();
    // Bytes the bitmap holds in its pixel words (row-run or raw) and its mask.
    int64_t kept_bytes() const;
    // Writes width x height raw words into destination; transparent pixels as 0xFF000000.
    // A bitmap that holds raw pixels is copied as it is.
    void unpack_runs(uint32_t *destination) const;
    // Rebuilds the mask from raw pixels; the mask array must exist.
    void build_mask();
    // Resamples a row-run bitmap by factor (every side stays at least 1); 1, or 0 when the
    // factor is not positive or memory runs out.
    int scale(double factor);

    int mask_stride() const { return (width + 7) / 8; }
    bool mask_bit(int x, int y) const { return (mask[y * mask_stride() + (x >> 3)] >> (x & 7)) & 1; }
};

// Decodes the palette bit stream (palette count onward) of length bytes into width x height raw
// pixel words, made the bitmap's plain pixel array. Returns 0, leaving the bitmap without
// pixels, when the palette count does not fit the stream, an index is at or past the palette
// count, or the stream ends before every pixel is decoded.
int decode_palette_image(const uint8_t *data, int64_t length, int32_t width, int32_t height, bitmap &out);
