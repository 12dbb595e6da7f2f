// windows_sound_device: WinMM wave-out with three buffers of an eighth of a second.
//
// Each tick the first buffer the system has marked done is refilled with one buffer's worth of
// mixed sound and queued; with ticks 25 ms apart up to three eighths of a second are queued
// ahead. The ring's read position never moves on this device: after a copy the write position
// is set back to it, so every mix starts at the same offset and never wraps.
#include "platform/windows/windows_sound_device.h"

#include "sound/sound_engine.h"
#include "sound/sound_mixer.h"
#include "sound/sound_sample.h"

#include <cstdio>
#include <cstring>

const wave_out_functions winmm_wave_out = {
    waveOutOpen,  waveOutPrepareHeader, waveOutUnprepareHeader, waveOutWrite,
    waveOutReset, waveOutClose,         waveOutSetVolume,
};

bool wave_format_for(uint32_t mixer_format, int32_t frequency, WAVEFORMATEX &out) {
    const int channels = (mixer_format & sample_mono) ? 1 : (mixer_format & sample_stereo) ? 2 : 0;
    const int bits = (mixer_format & sample_8bit) ? 8 : (mixer_format & sample_16bit) ? 16 : 0;
    if (channels == 0 || bits == 0 || frequency <= 0) return false;
    WAVEFORMATEX format;
    memset(&format, 0, sizeof format);
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = WORD(channels);
    format.nSamplesPerSec = DWORD(frequency);
    format.wBitsPerSample = WORD(bits);
    format.nBlockAlign = WORD(bits * channels / 8);
    format.nAvgBytesPerSec = format.nBlockAlign * format.nSamplesPerSec;
    format.cbSize = 0; // PCM carries no extra bytes after the record
    out = format;
    return true;
}

int32_t wave_buffer_bytes(const WAVEFORMATEX &format) {
    return int32_t(format.nAvgBytesPerSec / 8) & ~3;
}

windows_sound_device::windows_sound_device(const wave_out_functions &functions) : api(&functions) {
    memset(headers, 0, sizeof headers);
}

windows_sound_device::~windows_sound_device() {
    close();
}

void windows_sound_device::close() {
    if (handle) {
        // Stopping marks every queued buffer done; the system lets go of a buffer only when it
        // is unprepared, and the memory goes only after the device is closed.
        api->reset(handle);
        for (WAVEHDR &h : headers)
            if (h.dwFlags & WHDR_PREPARED) api->unprepare(handle, &h, sizeof h);
        api->close(handle);
        handle = nullptr;
    }
    for (unsigned char *&block : blocks) {
        delete[] block;
        block = nullptr;
    }
    memset(headers, 0, sizeof headers);
}

int windows_sound_device::open(sound_mixer *m) {
    close();
    mixer = m;
    WAVEFORMATEX format;
    if (!m || !wave_format_for(m->format, m->mix_frequency, format)) return 0;
    const int32_t size = wave_buffer_bytes(format);
    if (size <= 0) return 0;

    HWAVEOUT probe = nullptr;
    const MMRESULT playable = api->open(&probe, WAVE_MAPPER, &format, 0, 0, WAVE_FORMAT_QUERY);
    if (playable != MMSYSERR_NOERROR) {
        std::printf("Device can not use this format ( error code %d )\n", int(playable));
        return 0;
    }
    for (int attempt = 0; attempt < wave_open_attempts; ++attempt) {
        HWAVEOUT opened = nullptr;
        if (api->open(&opened, WAVE_MAPPER, &format, 0, 0, CALLBACK_NULL) == MMSYSERR_NOERROR && opened) {
            handle = opened;
            break;
        }
    }
    if (!handle) return 0;

    for (int i = 0; i < wave_buffer_count; ++i) {
        blocks[i] = new unsigned char[size_t(size) + 4];
        const uintptr_t start = reinterpret_cast<uintptr_t>(blocks[i]);
        headers[i].lpData = reinterpret_cast<LPSTR>(blocks[i] + ((4 - start % 4) % 4));
        headers[i].dwBufferLength = DWORD(size);
        headers[i].dwUser = DWORD_PTR(size); // the buffer's capacity; dwBufferLength is what is queued
        headers[i].dwFlags = WHDR_DONE;      // free
    }
    api->set_volume(handle, 0xFFFFFFFF);
    if (format.wBitsPerSample == 8) m->xor_mask = 0x8000; // 8-bit wave data is unsigned
    return 1;
}

int windows_sound_device::update(sound_engine *engine) {
    if (!handle || !mixer || !engine || !mixer->ring) return 0;
    WAVEHDR *free_header = nullptr;
    for (WAVEHDR &h : headers)
        if (h.dwFlags & WHDR_DONE) {
            free_header = &h;
            break;
        }
    if (!free_header) return 0;
    WAVEHDR &h = *free_header;
    // A played buffer is still prepared; the system must let go of it before it is written.
    if (h.dwFlags & WHDR_PREPARED) api->unprepare(handle, &h, sizeof h);

    const int32_t capacity = int32_t(h.dwUser);
    const int32_t bytes_per_frame = mixer->output_bytes_per_frame();
    if (bytes_per_frame <= 0) return 0;
    int32_t frames = capacity / bytes_per_frame;
    if (frames > mixer->buffer_frames - 1) frames = mixer->buffer_frames - 1;
    if (frames <= 0) return 1;
    engine->mix(frames);

    // The ring's bytes from read_pos up to write_pos, at most one buffer of them.
    const int32_t r = mixer->read_pos, w = mixer->write_pos;
    if (w == r) return 1; // nothing mixed: the buffer stays free
    int32_t count = mixer->buffered_bytes();
    if (count > capacity) count = capacity;
    const int32_t tail = mixer->ring_size - r;
    unsigned char *out = reinterpret_cast<unsigned char *>(h.lpData);
    if (count <= tail) {
        memcpy(out, mixer->ring + r, size_t(count));
    } else {
        memcpy(out, mixer->ring + r, size_t(tail));
        memcpy(out + tail, mixer->ring, size_t(count - tail));
    }
    mixer->write_pos = mixer->read_pos;

    // Only the bytes just mixed are played, never what an earlier fill left behind.
    h.dwBufferLength = DWORD(count);
    h.dwFlags = 0;
    if (api->prepare(handle, &h, sizeof h) != MMSYSERR_NOERROR) return 1; // not queued, not used again
    if (api->write(handle, &h, sizeof h) != MMSYSERR_NOERROR) {
        // Not queued: free again for the next tick rather than lost for good.
        api->unprepare(handle, &h, sizeof h);
        h.dwFlags = WHDR_DONE;
    }
    return 1;
}
