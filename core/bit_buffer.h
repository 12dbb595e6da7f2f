// A bit reader and writer over a byte array. Bits are taken from each byte starting at bit 0
// and moving up, bytes in order; a value of n bits is assembled most significant bit first,
// the convention of the packed image stream.
#pragma once

#include <cstdint>

struct bit_buffer {
    uint8_t *bytes = nullptr;
    int32_t size = 0;    // bytes
    int32_t index = 0;   // current byte
    uint8_t bit = 1;     // current bit mask, 1 = bit 0
    int32_t owned = 0;   // 1 when allocate made the array
    int32_t overrun = 0; // set once a read or write went past the last byte

    bit_buffer() = default;
    ~bit_buffer() { free_bytes(); }
    bit_buffer(const bit_buffer &) = delete;
    bit_buffer &operator=(const bit_buffer &) = delete;

    // ceil(bits / 8) zeroed bytes, position bit 0 of byte 0. 0 when bits is negative or the
    // allocation fails.
    int allocate(int64_t bits);
    // Uses the caller's array (not freed), position bit 0 of byte 0.
    void attach(uint8_t *data, int32_t length);
    // The next n bits (0 to 32) as an unsigned value; bits past the end read as 0 and set overrun.
    uint32_t read_bits(int n);
    // Stores the low n bits of value, most significant first; bits past the end are dropped and
    // set overrun.
    void write_bits(uint32_t value, int n);
    int64_t bits_left() const;

  private:
    void free_bytes();
};
