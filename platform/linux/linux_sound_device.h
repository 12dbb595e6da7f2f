// The OSS sound device "/dev/dsp": opened on the main mixer's format and rate, fed once per
// frame tick with as many whole free fragments as the device reports, never blocking.
#pragma once

#include <cstdint>

#include "sound/sound_device.h"

class linux_sound_device : public sound_device {
  public:
    linux_sound_device();
    ~linux_sound_device() override;
    linux_sound_device(const linux_sound_device &) = delete;
    linux_sound_device &operator=(const linux_sound_device &) = delete;

    int open(sound_mixer *mixer) override; // 1 open and set up, 0 closed
    int update(sound_engine *engine) override;
    void close();

    int descriptor; // -1 while closed
    sound_mixer *mixer;
};

// The sample format taken from what the device offers (an AFMT_* bit set), with the mixer's
// xor mask and byte map for it. False when nothing offered fits the mixer's format.
struct oss_format_choice {
    int afmt = 0;
    uint32_t xor_mask = 0;
    int32_t byte_map[4] = {0, 1, 2, 3};
};
bool choose_oss_format(int offered, uint32_t mixer_format, oss_format_choice &choice);

// What one update writes: `first` bytes from ring offset `first_offset`, then `second` bytes
// from the ring's start; read_pos becomes `new_read_pos`.
struct oss_write_plan {
    int32_t first_offset = 0, first = 0, second = 0, new_read_pos = 0;
};
oss_write_plan plan_oss_write(int32_t write_pos, int32_t read_pos, int32_t ring_size, int32_t room);
