/*
 * Moves one cursor, a byte index and a one-bit mask, through the array for both reading and
 * writing. At the end index stops at size, and further bits only raise overrun.
 */
#include "core/bit_buffer.h"

#include <cstring>
#include <new>

void bit_buffer::free_bytes() {
    if (owned) delete[] bytes;
    bytes = nullptr;
    owned = 0;
    size = 0;
}

int bit_buffer::allocate(int64_t bits) {
    free_bytes();
    index = 0;
    bit = 1;
    overrun = 0;
    // Rounds up to whole bytes, so 9 bits take 2; the byte count has to fit the 32-bit size.
    if (bits < 0 || (bits + 7) / 8 > INT32_MAX) return 0;
    int32_t length = int32_t((bits + 7) / 8);
    // Zero bits still succeed: one byte is allocated but size stays 0, so the first read overruns.
    bytes = new (std::nothrow) uint8_t[length > 0 ? length : 1];
    if (!bytes) return 0;
    std::memset(bytes, 0, length > 0 ? length : 1);
    owned = 1;
    size = length;
    return 1;
}

void bit_buffer::attach(uint8_t *data, int32_t length) {
    free_bytes();
    bytes = data;
    size = length > 0 ? length : 0;
    index = 0;
    bit = 1;
    overrun = 0;
}

uint32_t bit_buffer::read_bits(int n) {
    uint32_t value = 0;
    for (int k = 0; k < n && k < 32; k++) {
        uint32_t b = 0;
        if (index < size) {
            b = (bytes[index] & bit) ? 1 : 0;
        } else {
            overrun = 1;
        }
        // Earlier bits move up: byte 0x01 read with n = 3 gives 1, 0, 0 and so the value 4.
        value = (value << 1) | b;
        bit = uint8_t(bit << 1);
        if (bit == 0) {
            bit = 1;
            if (index < size) index++;
        }
    }
    return value;
}

void bit_buffer::write_bits(uint32_t value, int n) {
    if (n > 32) n = 32;
    for (int k = n - 1; k >= 0; k--) {
        if (index < size) {
            if ((value >> k) & 1)
                bytes[index] |= bit;
            else
                bytes[index] &= uint8_t(~bit);
        } else {
            overrun = 1;
        }
        bit = uint8_t(bit << 1);
        if (bit == 0) {
            bit = 1;
            if (index < size) index++;
        }
    }
}

int64_t bit_buffer::bits_left() const {
    if (index >= size) return 0;
    int used = 0;
    // The mask's position is the number of bits used: 0x08 means 3, which leaves 5 in a last byte.
    for (uint8_t m = bit; m > 1; m >>= 1) used++;
    return int64_t(size - index) * 8 - used;
}
