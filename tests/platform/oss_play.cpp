// Test helper for the OSS end-to-end test: opens the sound engine on the real OSS device,
// plays one known sample on an effect voice and feeds the device for about a second, then
// prints the mixer's output set-up. Run with libaoss preloaded, so "/dev/dsp" is ALSA's.
//
//   linux_oss_play [RATE [FORMAT]]    FORMAT is the mixer's sample format word (10: 16-bit stereo)
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "platform/linux/linux_sound_device.h"
#include "sound/sound_engine.h"
#include "sound/sound_sample.h"

// Frame k of the known sample (signed 16-bit).
static int sample_value(int k) {
    return (k * 37) % 20000 - 10000;
}

int main(int argc, char **argv) {
    const int rate = argc > 1 ? std::atoi(argv[1]) : 44100;
    const uint32_t format = argc > 2 ? uint32_t(std::atoi(argv[2])) : uint32_t(sample_stereo | sample_16bit);
    linux_sound_device device;
    sound_engine engine;
    engine.set_device(&device);
    // One second of buffer, as the game asks for.
    if (rate < 1 || !engine.init(16, rate, format, rate)) {
        std::printf("Sound engine could not be initialized...\nRunning in silence...\n");
        return 3;
    }
    sound_sample s;
    const int frames = 3000;
    if (!s.allocate(frames, sample_mono | sample_16bit)) return 1;
    s.frequency = engine.mixer.mix_frequency;
    for (int k = 0; k < frames; ++k) {
        const int v = sample_value(k);
        s.data[2 * k] = static_cast<uint8_t>(v & 255);
        s.data[2 * k + 1] = static_cast<uint8_t>((v >> 8) & 255);
    }
    engine.play_sample(&s, 64, 64);
    for (int tick = 0; tick < 40; ++tick) {
        engine.update();
        usleep(25000);
    }
    std::printf("rate %d xor %u map %d %d %d %d\n", engine.mixer.mix_frequency, engine.mixer.xor_mask,
                engine.mixer.byte_map[0], engine.mixer.byte_map[1], engine.mixer.byte_map[2],
                engine.mixer.byte_map[3]);
    return 0;
}
