// A recording stand-in for the WinMM wave-out calls: each call is logged by name (headers by
// their index in the watched device), results can be set, and buffers behave as the system's
// do (prepared, queued, done when the test says so or the device is reset).
#pragma once

#include "platform/windows/windows_sound_device.h"
#include "sound/sound_device.h"
#include "sound/sound_engine.h"
#include "sound/sound_mixer.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace fake_wave_out {

// The fakes share one set of globals, so every device opened through the table writes to the same
// log and queue. A test calls reset, then watch, and hands the table to a device. Each write moves
// a header into the queue, and finish or reset_device takes it out again with its done flag set,
// which is what the device's next update looks for.
inline std::vector<std::string> calls;
// Keeps each accepted write until reset, while queued holds just the headers still playing.
inline std::vector<const WAVEHDR *> written;
inline MMRESULT query_result = MMSYSERR_NOERROR;
inline int open_failures = 0; // this many opens fail before one succeeds
inline MMRESULT prepare_result = MMSYSERR_NOERROR;
inline MMRESULT write_result = MMSYSERR_NOERROR;
inline WAVEFORMATEX last_format = {};
inline const WAVEHDR *watched[wave_buffer_count] = {};
inline std::vector<WAVEHDR *> queued;

// The watched headers are kept, so a test with a new device must call watch again.
inline void reset() {
    calls.clear();
    written.clear();
    queued.clear();
    query_result = MMSYSERR_NOERROR;
    open_failures = 0;
    prepare_result = MMSYSERR_NOERROR;
    write_result = MMSYSERR_NOERROR;
    last_format = WAVEFORMATEX();
}

// The whole entry must match: "open" does not count "open query", and "unprepare 1" counts that
// buffer alone.
inline int count(const std::string &call) {
    return int(std::count(calls.begin(), calls.end(), call));
}

inline std::string name(const char *call, const WAVEHDR *h) {
    for (int i = 0; i < wave_buffer_count; ++i)
        if (watched[i] == h) return std::string(call) + " " + std::to_string(i);
    return std::string(call) + " ?";
}

// The system has played a queued buffer.
inline void finish(const WAVEHDR &h) {
    WAVEHDR &header = const_cast<WAVEHDR &>(h);
    // The prepared flag survives playing, so the header still has to be unprepared.
    header.dwFlags = (header.dwFlags & WHDR_PREPARED) | WHDR_DONE;
    queued.erase(std::remove(queued.begin(), queued.end(), &header), queued.end());
}

inline MMRESULT WINAPI open(LPHWAVEOUT handle, UINT, LPCWAVEFORMATEX format, DWORD_PTR, DWORD_PTR,
                            DWORD flags) {
    // Stored before any result is chosen, so a refused format can be read as well.
    last_format = *format;
    if (flags & WAVE_FORMAT_QUERY) {
        calls.push_back("open query");
        return query_result;
    }
    calls.push_back("open");
    // Queries don't use up failures: with 2 set, two real opens fail and the third succeeds.
    if (open_failures > 0) {
        --open_failures;
        return MMSYSERR_ALLOCATED;
    }
    *handle = reinterpret_cast<HWAVEOUT>(0x5A5A);
    return MMSYSERR_NOERROR;
}
inline MMRESULT WINAPI prepare(HWAVEOUT, LPWAVEHDR h, UINT) {
    calls.push_back(name("prepare", h));
    if (prepare_result == MMSYSERR_NOERROR) h->dwFlags |= WHDR_PREPARED;
    return prepare_result;
}
inline MMRESULT WINAPI unprepare(HWAVEOUT, LPWAVEHDR h, UINT) {
    calls.push_back(name("unprepare", h));
    // The refused call is already logged, and the header stays prepared.
    if (std::find(queued.begin(), queued.end(), h) != queued.end()) return WAVERR_STILLPLAYING;
    h->dwFlags &= ~DWORD(WHDR_PREPARED);
    return MMSYSERR_NOERROR;
}
inline MMRESULT WINAPI write(HWAVEOUT, LPWAVEHDR h, UINT) {
    calls.push_back(name("write", h));
    // A failed write leaves the flags and both lists as they were.
    if (write_result != MMSYSERR_NOERROR) return write_result;
    h->dwFlags = (h->dwFlags & WHDR_PREPARED) | WHDR_INQUEUE;
    written.push_back(h);
    queued.push_back(h);
    return MMSYSERR_NOERROR;
}
// The loop ends because finish erases the header it is given from the queue.
inline MMRESULT WINAPI reset_device(HWAVEOUT) {
    calls.push_back("reset");
    while (!queued.empty()) finish(*queued.front());
    return MMSYSERR_NOERROR;
}
inline MMRESULT WINAPI close(HWAVEOUT) {
    calls.push_back("close");
    return queued.empty() ? MMSYSERR_NOERROR : WAVERR_STILLPLAYING;
}
inline MMRESULT WINAPI set_volume(HWAVEOUT, DWORD volume) {
    char text[32];
    std::snprintf(text, sizeof text, "volume %lx", static_cast<unsigned long>(volume));
    calls.push_back(text);
    return MMSYSERR_NOERROR;
}

// The order must follow the members of wave_out_functions.
inline const wave_out_functions functions = {open,         prepare, unprepare, write,
                                             reset_device, close,   set_volume};

// Addresses are stored, so the device must stay in place while its calls are logged.
inline void watch(const windows_sound_device &device) {
    for (int i = 0; i < wave_buffer_count; ++i) watched[i] = &device.header(i);
}

// A device that has the engine mix `frames` frames per update and keeps every byte.
class recording_device : public sound_device {
  public:
    int open(sound_mixer *m) override {
        mixer = m;
        return 1;
    }
    int update(sound_engine *engine) override {
        engine->mix(frames);
        // Equal positions mean an empty ring; the read position wraps to 0 at ring_size.
        while (mixer->read_pos != mixer->write_pos) {
            taken.push_back(mixer->ring[mixer->read_pos]);
            if (++mixer->read_pos >= mixer->ring_size) mixer->read_pos = 0;
        }
        return 1;
    }
    sound_mixer *mixer = nullptr;
    int32_t frames = 0;
    std::vector<uint8_t> taken;
};

} // namespace fake_wave_out
