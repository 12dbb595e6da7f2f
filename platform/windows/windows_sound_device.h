// The wave-out sound device of the Windows build: three buffers of an eighth of a second, filled
// and queued in turn, polled once per frame tick (no callback, no thread): a buffer is refilled
// only once the system has marked it done.
#pragma once

#include <cstdint>
#include <windows.h>
#include <mmsystem.h>

#include "sound/sound_device.h"

// The WinMM calls the device makes; tests may hand it another table.
struct wave_out_functions {
    MMRESULT(WINAPI *open)(LPHWAVEOUT, UINT, LPCWAVEFORMATEX, DWORD_PTR, DWORD_PTR, DWORD);
    MMRESULT(WINAPI *prepare)(HWAVEOUT, LPWAVEHDR, UINT);
    MMRESULT(WINAPI *unprepare)(HWAVEOUT, LPWAVEHDR, UINT);
    MMRESULT(WINAPI *write)(HWAVEOUT, LPWAVEHDR, UINT);
    MMRESULT(WINAPI *reset)(HWAVEOUT);
    MMRESULT(WINAPI *close)(HWAVEOUT);
    MMRESULT(WINAPI *set_volume)(HWAVEOUT, DWORD);
};
extern const wave_out_functions winmm_wave_out;

constexpr int wave_buffer_count = 3;
constexpr int wave_open_attempts = 10;

// The wave format of a mixer format (flags 1 mono, 2 stereo, 4 8-bit, 8 16-bit) at a rate.
// False, with out untouched, when the flags name no channel count or sample size, or the rate
// is not positive.
bool wave_format_for(uint32_t mixer_format, int32_t frequency, WAVEFORMATEX &out);

// The bytes of one buffer: an eighth of a second of that format, a multiple of 4.
int32_t wave_buffer_bytes(const WAVEFORMATEX &format);

class windows_sound_device : public sound_device {
  public:
    explicit windows_sound_device(const wave_out_functions &functions = winmm_wave_out);
    ~windows_sound_device() override;
    windows_sound_device(const windows_sound_device &) = delete;
    windows_sound_device &operator=(const windows_sound_device &) = delete;

    // 1 when the device is open with three free buffers; 0 (closed, nothing allocated) when the
    // mixer's format cannot be played or the device cannot be opened.
    int open(sound_mixer *mixer) override;
    // Mixes one buffer's worth into the first free buffer and queues it; 0 when closed or when
    // every buffer is still playing.
    int update(sound_engine *engine) override;
    // Stops what plays, gives the buffers back and closes the device.
    void close();

    int is_open() const { return handle != nullptr; }
    const WAVEHDR &header(int i) const { return headers[i]; }

  private:
    const wave_out_functions *api;
    sound_mixer *mixer = nullptr;
    HWAVEOUT handle = nullptr;
    unsigned char *blocks[wave_buffer_count] = {}; // the raw allocations behind the buffers
    WAVEHDR headers[wave_buffer_count];
};
