/*
 * Rebuilds the output in one pass, with the bytes already written serving as the dictionary for
 * later matches. Damage leaves through one exit that frees the partial array, so the caller owns
 * an array only after a full decode.
 */
#include "core/lz_decompress.h"

#include "core/bit_buffer.h"

#include <new>

static int32_t fail(uint8_t **output, int32_t *output_length, uint8_t *partial) {
    delete[] partial;
    *output = nullptr;
    if (output_length) *output_length = -1;
    return -1;
}

int32_t lz_decompress(const uint8_t *input, int32_t input_length, uint8_t **output, int32_t *output_length) {
    bit_buffer in;
    in.attach(const_cast<uint8_t *>(input), input ? input_length : 0); // read only
    *output = nullptr;
    const int32_t total = int32_t(in.read_bits(32));
    if (in.overrun || total < 0 || total > lz_max_output) return fail(output, output_length, nullptr);
    uint8_t *out = new (std::nothrow) uint8_t[total > 0 ? total : 1];
    if (!out) return fail(output, output_length, nullptr);

    int32_t done = 0;
    for (int k = 0; k < 16 && done < total; k++) out[done++] = uint8_t(in.read_bits(8));
    while (done < total && !in.overrun) {
        if (in.read_bits(1) == 0) {
            out[done++] = uint8_t(in.read_bits(8));
            continue;
        }
        // The inner one-bit read comes first and picks the width of the field after it.
        const int32_t distance = int32_t(in.read_bits(in.read_bits(1) ? 12 : 6));
        const int32_t length = int32_t(in.read_bits(in.read_bits(1) ? 12 : 6));
        // Comparing with the room left keeps the copy inside out: at done 20 of 24, length 5
        // fails.
        if (in.overrun || distance < 1 || distance > done || length > total - done)
            return fail(output, output_length, out);
        // With distance 2 after AB, length 5 writes ABABA.
        for (int32_t k = 0; k < length; k++, done++) out[done] = out[done - distance];
    }
    if (in.overrun) return fail(output, output_length, out);
    *output = out;
    if (output_length) *output_length = total;
    return total;
}
