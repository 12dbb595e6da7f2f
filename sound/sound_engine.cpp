// sound_engine: voice choice for effects, the music hand-over on voice 0, and the per-tick
// mix that the device asks for.
#include "sound/sound_engine.h"

#include "sound/music_player.h"
#include "sound/sound_device.h"
#include "sound/sound_sample.h"

sound_engine::sound_engine() : device(nullptr), current_player(nullptr), swap_stereo(0) {}

sound_engine::~sound_engine() {
    delete current_player;
    current_player = nullptr;
    mixer.release();
}

bool sound_engine::set_device(sound_device *new_device) {
    device = new_device;
    return true;
}

bool sound_engine::init(int32_t voice_count, int32_t mix_frequency, uint32_t format, int32_t buffer_frames) {
    if (!mixer.init(voice_count, mix_frequency, buffer_frames, format)) return false;
    if (!device) return false;
    return device->open(&mixer) != 0;
}

void sound_engine::play_sample(sound_sample *sample, int32_t left_volume, int32_t right_volume) {
    // Voice 0 carries the music; with no effect voice there is nothing to choose. A sample
    // without a rate would hold a voice on its first frame for ever: it plays as silence.
    if (!sample || sample->frequency < 1 || mixer.voice_count < 2) return;
    int32_t choice = 1, best = 1;
    for (int32_t i = 1; i < mixer.voice_count; ++i) {
        const sound_channel &v = mixer.voices[i];
        if (!v.sample) {
            choice = i;
            break;
        }
        // A busy voice on a sample without frames has nothing left to play: it ranks as done.
        const int64_t length = v.sample->length;
        const int64_t percent = length > 0 ? (int64_t(v.position >> 10) * 100) / length : 100;
        if (percent > best) {
            best = int32_t(percent);
            choice = i;
        }
    }
    sound_channel &voice = mixer.voices[choice];
    voice.play(sample);
    if (swap_stereo)
        voice.set_volume(right_volume, left_volume);
    else
        voice.set_volume(left_volume, right_volume);
}

void sound_engine::play_music(music_module *module) {
    if (!mixer.voices) return;
    sound_channel &voice = mixer.voices[0];
    if (current_player) {
        voice.attach(nullptr);
        delete current_player;
        current_player = nullptr;
    }
    if (!module) return;
    current_player = module->create_player();
    if (!current_player) return;
    current_player->module = module;
    int32_t frames = mixer.ring_size;
    if (mixer.format & sample_8bit) frames >>= 1;
    if (mixer.format & sample_mono) frames >>= 1;
    // For 8-bit mono output that rule gives a quarter of the main buffer, and a request of
    // more frames than the ring holds would overwrite music that voice 0 has not read yet.
    if (frames < mixer.buffer_frames) frames = mixer.buffer_frames;
    // A player that could not size its ring has no frames for voice 0 to read.
    if (!current_player->prepare(mixer.mix_frequency, mixer.format, frames) || !current_player->data) {
        voice.attach(nullptr);
        return;
    }
    voice.play(current_player);
    voice.set_volume(32, 32);
}

void sound_engine::stop_music() {
    if (!current_player) return;
    delete current_player;
    current_player = nullptr;
    if (mixer.voices) mixer.voices[0].attach(nullptr);
}

void sound_engine::set_music_volume(int32_t volume) {
    if (mixer.voices) mixer.voices[0].set_volume(volume, volume);
}

void sound_engine::update() {
    if (device) device->update(this);
}

void sound_engine::mix(int32_t frames) {
    if (current_player && current_player->data && mixer.voices)
        current_player->render(frames, mixer.voices[0].position >> 10);
    mixer.mix(frames);
}
