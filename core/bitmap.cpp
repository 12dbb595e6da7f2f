// Bitmap storage, the packed image member decoder, the row-run packer, the collision mask,
// bilinear resampling and the raw image files.
#include "core/bitmap.h"

#include "core/error_text.h"
#include "core/packfile.h"

#include <cstdio>
#include <cstring>
#include <new>

// Turns packed or raw image data into bitmaps held as row runs beside a mask of one bit per pixel.
// Both loaders check the size, fill a plain array of width x height words, build the mask from it
// and then let pack_runs replace the array; this order matters because build_mask reads plain
// pixels. The runs flag tells which form pixels has, while external and raw tell how it must be
// freed. Scaling unpacks the runs, resamples them and goes through the mask and packing steps
// again.
static_assert(sizeof(uint32_t) == 4, "pixel words are 32 bits");

// Mask rows start on a byte boundary: a 9 x 3 mask takes 2 bytes per row, 6 in all.
static int64_t mask_bytes(int64_t width, int64_t height) {
    return (width + 7) / 8 * height;
}

// The sides are bounded before they are multiplied. The second limit uses the least a packed image
// can take: even a fully transparent row needs two words, its record length and one run header,
// which is 8 bytes, and the mask comes on top. The real packed size is checked later, in
// pack_runs.
bool image_size_valid(int64_t width, int64_t height) {
    if (width < 1 || height < 1 || width > max_image_side || height > max_image_side) return false;
    return width * height * 4 <= max_image_bytes &&
           height * 8 + mask_bytes(width, height) <= max_image_kept_bytes;
}

// Pixels and mask are left unfilled for the caller. The result is in plain form, since release
// clears runs.
int bitmap::create(int32_t w, int32_t h, int aligned) {
    release();
    width = w;
    height = h;
    if (w < 1 || h < 1 || int64_t(w) * h > (int64_t(1) << 30)) {
        width = height = 0;
        return 0;
    }
    const int64_t words = int64_t(w) * h;
    if (aligned) {
        // The address is rounded down to a multiple of 32 and moved up by 32, so pixels starts 1
        // to 32 bytes into the block: 0x1010 and 0x1000 both give 0x1020. The 64 spare bytes cover
        // that shift, and raw keeps the true start for delete[].
        raw = new (std::nothrow) uint8_t[words * 4 + 64];
        if (raw)
            pixels = reinterpret_cast<uint32_t *>((reinterpret_cast<uintptr_t>(raw) & ~uintptr_t(31)) + 32);
    } else {
        pixels = new (std::nothrow) uint32_t[words];
    }
    mask = new (std::nothrow) uint8_t[mask_bytes(w, h)];
    // One of the two allocations may have succeeded; release frees whichever did.
    if (!pixels || !mask) {
        release();
        width = height = 0;
        return 0;
    }
    return 1;
}

// An external array belongs to the caller and is only forgotten. In an aligned block pixels points
// inside the allocation, so raw is what gets deleted. Otherwise pixels itself came from new[]. The
// pointers end up null, so a second call does nothing more; width and height keep their values.
void bitmap::release() {
    if (external) {
        pixels = nullptr;
        external = 0;
    } else if (raw) {
        delete[] raw;
        raw = nullptr;
        pixels = nullptr;
    } else {
        delete[] pixels;
        pixels = nullptr;
    }
    delete[] mask;
    mask = nullptr;
    runs = 0;
}

// Borrows the caller's array, which must stay alive while this bitmap uses it. No mask is made,
// and pack_runs refuses such a bitmap because it would delete the array.
void bitmap::wrap(uint32_t *p, int32_t w, int32_t h) {
    release();
    pixels = p;
    width = w;
    height = h;
    external = 1;
}

// ---- packed image members ----

namespace {

// The packed stream's bit reader, bounded by the stream length: a read past the end yields
// zero bits and marks the stream as short.
struct stream_bits {
    const uint8_t *data;
    int64_t length;
    int64_t index = 0;
    unsigned bit = 1;
    bool short_stream = false;

    // Takes bits from bit 0 of a byte upwards and builds the value with the first bit on top. The
    // callers ask for at most 32 bits, the width of value.
    uint32_t take(int n) {
        uint32_t value = 0;
        for (int k = 0; k < n; k++) {
            uint32_t b = 0;
            if (index < length)
                b = (data[index] & bit) ? 1 : 0;
            else
                short_stream = true;
            value = (value << 1) | b;
            bit <<= 1;
            // The mask is wider than a byte, so the ninth position shows up as 0x100 instead of
            // vanishing to 0.
            if (bit == 0x100) {
                bit = 1;
                index++;
            }
        }
        return value;
    }
    int64_t bits_left() const {
        if (index >= length) return 0;
        int used = 0;
        for (unsigned m = bit; m > 1; m >>= 1) used++;
        return (length - index) * 8 - used;
    }
};

// The top byte is widened first, as shifting a promoted int by 24 could reach its sign bit. Bytes
// 20 03 00 00 (hex) give 800.
uint32_t read_le32(const uint8_t *p) {
    return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24);
}

} // namespace

// The stream is a 32-bit colour count, the 24-bit colours, then items until the image is full. An
// item starting with 1 is a single pixel with a palette index and an optional top byte; one
// starting with 0 is a run of transparent pixels. On success out owns plain pixels but has no mask
// yet; on failure it stays released.
int decode_palette_image(const uint8_t *data, int64_t length, int32_t width, int32_t height, bitmap &out) {
    out.release();
    if (!image_size_valid(width, height) || length < 0 || (length > 0 && !data)) return 0;
    stream_bits in{data, length};
    const uint32_t count = in.take(32);
    // Every colour costs 24 bits and each pixel at least 7 more (flag and a 6-bit run), so a
    // palette count that the rest of the stream cannot hold is refused before allocating.
    if (in.short_stream || int64_t(count) * 24 > in.bits_left()) return 0;
    uint32_t *palette = new (std::nothrow) uint32_t[count > 0 ? count : 1];
    if (!palette) return 0;
    // Colours fill only the low 24 bits, so a pixel without its own top byte keeps 0 there.
    for (uint32_t k = 0; k < count; k++) palette[k] = in.take(24);

    const int64_t total = int64_t(width) * height;
    uint32_t *pixels = new (std::nothrow) uint32_t[total];
    if (!pixels) {
        delete[] palette;
        return 0;
    }
    int64_t i = 0;
    bool bad = false;
    while (i < total) {
        if (in.take(1)) {
            int bits = 8;
            // The prefix gives the index width: 0 means 8 bits, 1 0 means 16 and 1 1 means 24.
            if (in.take(1)) bits = in.take(1) ? 24 : 16;
            const uint32_t index = in.take(bits);
            if (index >= count) {
                bad = true;
                break;
            }
            uint32_t pixel = palette[index];
            if (in.take(1)) pixel = (pixel & 0x00FFFFFFu) | (in.take(8) << 24);
            // Tested before the store, so zero bits made up past the end do not become a pixel.
            if (in.short_stream) break;
            pixels[i++] = pixel;
        } else {
            // The 6-bit field holds the length less one, so 0 to 63 stand for 1 to 64 pixels.
            int64_t n = int64_t(in.take(6)) + 1;
            if (in.short_stream) break;
            // The last run may reach beyond the image: with 10 pixels left, a run of 64 writes 10.
            if (n > total - i) n = total - i;
            for (int64_t k = 0; k < n; k++) pixels[i++] = transparent_pixel;
        }
    }
    delete[] palette;
    if (bad || in.short_stream) {
        delete[] pixels;
        return 0;
    }
    out.pixels = pixels;
    out.width = width;
    out.height = height;
    return 1;
}

// Expects three little-endian words, width, height and stream length, followed by the stream.
// Bytes after the stated stream length are ignored.
int bitmap::load_packed_bytes(const uint8_t *data, int64_t size, const char *member_name, char **error) {
    release();
    if (!data || size < 12) return append_error(error, "Can not read from file %s\n", member_name);
    // Kept unsigned, so a side of 0xFFFFFFFF reaches the size check as a huge number, not as -1.
    const uint32_t w = read_le32(data), h = read_le32(data + 4), stream_length = read_le32(data + 8);
    if (!image_size_valid(w, h) || stream_length > uint64_t(size - 12))
        return append_error(error, "Can not read from file %s\n", member_name);
    bitmap decoded;
    if (!decode_palette_image(data + 12, stream_length, int32_t(w), int32_t(h), decoded))
        return append_error(error, "Can not read from file %s\n", member_name);
    pixels = decoded.pixels;
    width = decoded.width;
    height = decoded.height;
    // The array now belongs to this bitmap; decoded must let go of it, or both would hold the same
    // memory.
    decoded.pixels = nullptr;
    mask = new (std::nothrow) uint8_t[mask_bytes(width, height)];
    if (!mask) {
        release();
        return append_error(error, "Can not read from file %s\n", member_name);
    }
    build_mask();
    if (!pack_runs()) {
        release();
        return append_error(error, "Can not read from file %s\n", member_name);
    }
    return 1;
}

// A member that cannot be opened leaves the bitmap as it was, while a later failure releases it.
// Once open, the slot is closed on every path.
int bitmap::load_packed(packfile &pack, const char *member_name, char **error) {
    const int slot = pack.open_member(member_name);
    if (slot < 0) return append_error(error, "Can not open file %s from .pak file.\n", member_name);
    // The header is read first so that an absurd size is refused before the stream is read.
    const int64_t data_size = int64_t(pack.member_size(member_name)) - pack_seed_header_size;
    uint8_t header[12];
    if (data_size < 12 || !pack.read(header, 12, slot)) {
        pack.close_member(slot);
        release();
        return append_error(error, "Can not read from file %s\n", member_name);
    }
    const uint32_t stream_length = read_le32(header + 8);
    if (!image_size_valid(read_le32(header), read_le32(header + 4)) ||
        stream_length > uint64_t(data_size - 12)) {
        pack.close_member(slot);
        release();
        return append_error(error, "Can not read from file %s\n", member_name);
    }
    // Header and stream are joined in one block because load_packed_bytes expects the complete
    // layout.
    uint8_t *bytes = new (std::nothrow) uint8_t[12 + int64_t(stream_length)];
    if (!bytes) {
        pack.close_member(slot);
        release();
        return append_error(error, "Can not read from file %s\n", member_name);
    }
    std::memcpy(bytes, header, 12);
    // An empty stream needs no read; the decoder then refuses it for lacking its colour count.
    const int ok = stream_length == 0 || pack.read(bytes + 12, int(stream_length), slot);
    pack.close_member(slot);
    if (!ok) {
        delete[] bytes;
        release();
        return append_error(error, "Can not read from file %s\n", member_name);
    }
    const int result = load_packed_bytes(bytes, 12 + int64_t(stream_length), member_name, error);
    delete[] bytes;
    return result;
}

// ---- row-run form ----

// One pass over the raw pixels; with out null it only counts the words.
static int64_t pack_rows(const uint32_t *pixels, int32_t width, int32_t height, uint32_t *out) {
    // A row becomes one record: its length in words, itself included, then its runs. A run header
    // has a tag in the top 8 bits and the pixel count below; opaque runs are followed by their
    // pixel words, transparent ones (tag 0xFF) by nothing. Two transparent pixels and then A and B
    // with top byte 0 give five words: 5, 0xFF000002, 0x00000002, A, B.
    int64_t words = 0;
    for (int32_t y = 0; y < height; y++) {
        const uint32_t *row = pixels + int64_t(y) * width;
        // The length and header places are reserved now and filled once their values are known.
        // The counting pass advances words in the same way, so both passes agree on the size.
        const int64_t start = words++;
        int64_t header = words++;
        bool transparent = is_transparent(row[0]);
        uint32_t tag = transparent ? 0xFFu : (row[0] >> 24);
        uint32_t count = 1;
        if (!transparent) {
            if (out) out[words] = row[0];
            words++;
        }
        for (int32_t x = 1; x < width; x++) {
            const bool t = is_transparent(row[x]);
            // Only a change between transparent and opaque ends a run. The tag therefore comes
            // from the run's first pixel, and later pixels may differ in their top byte.
            if (t != transparent) {
                if (out) out[header] = (tag << 24) | count;
                header = words++;
                transparent = t;
                tag = t ? 0xFFu : (row[x] >> 24);
                // Starts at 0 because the increment below counts this pixel too.
                count = 0;
            }
            count++;
            if (!t) {
                if (out) out[words] = row[x];
                words++;
            }
        }
        if (out) {
            // The row's last run has no change after it to close it. Runs do not cross rows, so
            // every row can be unpacked from its own record.
            out[header] = (tag << 24) | count;
            out[start] = uint32_t(words - start);
        }
    }
    return words;
}

// Swaps the plain array for the packed one only when that is complete, so a failure leaves the
// plain pixels in place. External and aligned arrays are refused since pixels could not be deleted
// directly.
int bitmap::pack_runs() {
    // a run header counts at most max_image_side pixels
    if (runs || external || raw || !pixels || width < 1 || height < 1 || width > max_image_side) return 0;
    const int64_t words = pack_rows(pixels, width, height, nullptr);
    // Packing can also make an image larger: a row of 4 pixels alternating between opaque and
    // transparent takes 7 words, one length, four headers and two pixels.
    if (words * 4 + mask_bytes(width, height) > max_image_kept_bytes) return 0;
    uint32_t *packed = new (std::nothrow) uint32_t[words];
    if (!packed) return 0;
    pack_rows(pixels, width, height, packed);
    delete[] pixels;
    pixels = packed;
    runs = 1;
    return 1;
}

int64_t bitmap::kept_bytes() const {
    if (!pixels || width < 1 || height < 1) return 0;
    int64_t words = int64_t(width) * height;
    if (runs) {
        words = 0;
        const uint32_t *record = pixels;
        // A record's first word is both its size and the step to the next row. After the last row
        // the pointer stands past the array but is not read.
        for (int32_t y = 0; y < height; y++, record += *record) words += *record;
    }
    return words * 4 + (mask ? mask_bytes(width, height) : 0);
}

// The destination needs room for width x height words. Transparent runs stored no pixels, so they
// come back as transparent_pixel.
void bitmap::unpack_runs(uint32_t *destination) const {
    if (!runs) { // raw pixels already: a plain copy
        if (pixels) std::memcpy(destination, pixels, size_t(width) * size_t(height) * 4);
        return;
    }
    const uint32_t *record = pixels;
    for (int32_t y = 0; y < height; y++) {
        uint32_t *row = destination + int64_t(y) * width;
        const uint32_t *word = record + 1;
        int32_t x = 0;
        // There is no bounds check here: the loop relies on the counts of a record adding up to
        // exactly width, as pack_rows writes them.
        while (x < width) {
            const uint32_t header = *word++;
            const int32_t count = run_count(header);
            if (run_is_transparent(header)) {
                for (int32_t k = 0; k < count; k++) row[x + k] = transparent_pixel;
            } else {
                std::memcpy(row + x, word, size_t(count) * 4);
                word += count;
            }
            x += count;
        }
        record += *record;
    }
}

// Sets a bit for each pixel whose top byte is below 0xF0; pixel 10 of a row is bit 2 of byte 1.
// Pixels must be in plain form and the mask allocated.
void bitmap::build_mask() {
    const int stride = mask_stride();
    // The loop only sets bits, so the others must be cleared first.
    std::memset(mask, 0, size_t(mask_bytes(width, height)));
    for (int32_t y = 0; y < height; y++) {
        const uint32_t *row = pixels + int64_t(y) * width;
        uint8_t *bits = mask + int64_t(y) * stride;
        for (int32_t x = 0; x < width; x++)
            if ((row[x] >> 24) < 0xF0) bits[x >> 3] |= uint8_t(1 << (x & 7));
    }
}

// ---- resampling ----

static uint32_t bilinear(uint32_t p00, uint32_t p01, uint32_t p10, uint32_t p11, uint32_t fx, uint32_t fy) {
    // Blends the four bytes of a pixel separately, with fx and fy in 1/1024 of a pixel. The two
    // weights add up to 1024, so a result stays within 255 and cannot spill into the next byte:
    // 100 and 200 at fx = 512 give 150.
    uint32_t result = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const uint32_t a = (p00 >> shift) & 255, b = (p01 >> shift) & 255;
        const uint32_t c = (p10 >> shift) & 255, d = (p11 >> shift) & 255;
        const uint32_t top = (a * (1024 - fx) + b * fx) >> 10;
        const uint32_t bottom = (c * (1024 - fx) + d * fx) >> 10;
        result |= ((top * (1024 - fy) + bottom * fy) >> 10) << shift;
    }
    return result;
}

int bitmap::scale(double factor) {
    // Written as a negated comparison so that NaN is refused too. The lower bound keeps step
    // within 32 bits: at 1 / 2^20 it is 2^30.
    if (!(factor >= 1.0 / (1 << 20)) || !pixels || !runs) return 0;
    // A side of 1 scaled below 1 would truncate to 0, and an empty row cannot be packed, so
    // every scaled side is kept at least 1.
    double fw = width * factor, fh = height * factor;
    // Compared as doubles, before the conversion to int32_t could go out of range.
    if (fw > max_image_side || fh > max_image_side) return 0;
    const int32_t nw = fw < 1 ? 1 : int32_t(fw);
    const int32_t nh = fh < 1 ? 1 : int32_t(fh);
    if (int64_t(nw) * nh * 4 > max_image_bytes) return 0;
    // Distance in the source between neighbouring output pixels, in 1/1024 of a pixel: 512 for
    // factor 2, 2048 for factor 0.5.
    const int32_t step = int32_t(1024.0f / factor);

    uint32_t *source = new (std::nothrow) uint32_t[int64_t(width) * height];
    uint32_t *scaled = new (std::nothrow) uint32_t[int64_t(nw) * nh];
    uint8_t *new_mask = new (std::nothrow) uint8_t[mask_bytes(nw, nh)];
    if (!source || !scaled || !new_mask) {
        delete[] source;
        delete[] scaled;
        delete[] new_mask;
        return 0;
    }
    unpack_runs(source);
    // Sampling starts half a pixel in. At factor 2 the positions 512, 1024, 1536 give rows 0, 1, 1
    // with fractions 512, 0, 512. With 4 source rows the eighth position is 4096, row 4, which is
    // held at row 3.
    int64_t sy = 512;
    for (int32_t oy = 0; oy < nh; oy++, sy += step) {
        int64_t y0 = sy >> 10;
        if (y0 > height - 1) y0 = height - 1; // only factors above 1 reach past the last row
        // At the lower edge the last row is blended with itself, so nothing past the source is
        // read.
        const int64_t y1 = y0 + 1 < height ? y0 + 1 : height - 1;
        const uint32_t fy = uint32_t(sy & 1023);
        int64_t sx = 512;
        for (int32_t ox = 0; ox < nw; ox++, sx += step) {
            int64_t x0 = sx >> 10;
            if (x0 > width - 1) x0 = width - 1;
            const int64_t x1 = x0 + 1 < width ? x0 + 1 : width - 1;
            const uint32_t fx = uint32_t(sx & 1023);
            scaled[int64_t(oy) * nw + ox] =
                bilinear(source[y0 * width + x0], source[y0 * width + x1], source[y1 * width + x0],
                         source[y1 * width + x1], fx, fy);
        }
    }
    delete[] source;
    // Until here a failure leaves the old image intact; from here on it leaves the bitmap
    // released. This call also clears runs, which pack_runs requires.
    release();
    width = nw;
    height = nh;
    mask = new_mask;
    pixels = scaled;
    build_mask();
    if (!pack_runs()) {
        release();
        return 0;
    }
    return 1;
}

// ---- raw image files ----

int bitmap::load_raw(const char *path, char **error) {
    // The file holds width and height as little-endian 32-bit words, then one such word per pixel,
    // row by row.
    FILE *file = std::fopen(path, "rb");
    if (!file) return append_error(error, "Can not open file %s\n", path);
    uint8_t header[8];
    if (std::fread(header, 1, 8, file) != 8) {
        std::fclose(file);
        return append_error(error, "Can not read from file %s\n", path);
    }
    const uint32_t w = read_le32(header), h = read_le32(header + 4);
    if (!image_size_valid(w, h) || !create(int32_t(w), int32_t(h), 0)) {
        std::fclose(file);
        release();
        return append_error(error, "Can not read from file %s\n", path);
    }
    const int64_t count = int64_t(w) * h;
    uint8_t bytes[4096];
    int64_t done = 0;
    while (done < count) {
        int64_t n = count - done;
        // 1024 pixels fill the 4096-byte buffer, so 2500 pixels are read as 1024, 1024 and 452.
        if (n > 1024) n = 1024;
        if (std::fread(bytes, 4, size_t(n), file) != size_t(n)) {
            std::fclose(file);
            release();
            return append_error(error, "Can not read from file %s\n", path);
        }
        for (int64_t k = 0; k < n; k++) pixels[done + k] = read_le32(bytes + 4 * k);
        done += n;
    }
    std::fclose(file);
    build_mask();
    if (!pack_runs()) {
        release();
        return append_error(error, "Can not read from file %s\n", path);
    }
    return 1;
}

// The inverse of read_le32; it fixes the byte order in the file whatever the machine's own is.
static void put_le32(uint8_t *p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}

int bitmap::save_raw(const char *path, char **error) const {
    const int64_t count = int64_t(width) * height;
    // A row-run bitmap is shorter than width x height words: write its pixels unpacked.
    uint32_t *unpacked = nullptr;
    const uint32_t *source = pixels;
    if (runs && count > 0) {
        unpacked = new (std::nothrow) uint32_t[count];
        if (!unpacked) return append_error(error, "Can not write to file %s\n", path);
        unpack_runs(unpacked);
        source = unpacked;
    }
    FILE *file = std::fopen(path, "wb");
    if (!file) {
        delete[] unpacked;
        return append_error(error, "Can not open file %s\n", path);
    }
    uint8_t bytes[4096];
    put_le32(bytes, uint32_t(width));
    put_le32(bytes + 4, uint32_t(height));
    bool ok = std::fwrite(bytes, 1, 8, file) == 8;
    for (int64_t done = 0; ok && source && done < count;) {
        int64_t n = count - done;
        if (n > 1024) n = 1024;
        for (int64_t k = 0; k < n; k++) put_le32(bytes + 4 * k, source[done + k]);
        ok = std::fwrite(bytes, 4, size_t(n), file) == size_t(n);
        done += n;
    }
    delete[] unpacked;
    // Buffered bytes may reach the disk only at this point, so a failed close counts as a failed
    // write.
    if (std::fclose(file) != 0) ok = false;
    if (!ok) return append_error(error, "Can not write to file %s\n", path);
    return 1;
}
