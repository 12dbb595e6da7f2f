// linux_sound_device: OSS through ioctls on "/dev/dsp".
//
// The device is asked for its free space in whole fragments; the engine mixes that many
// frames, but never more than the mixer's buffer minus one frame: a full ring reads as empty,
// and at 11025 Hz (or 22050 Hz 8-bit mono) an empty device has room for more than a second.
#include "platform/linux/linux_sound_device.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/soundcard.h>
#include <unistd.h>

#include "sound/sound_engine.h"
#include "sound/sound_mixer.h"
#include "sound/sound_sample.h"

namespace {

const char dsp_path[] = "/dev/dsp";
// At most 12 fragments of 2^11 bytes.
constexpr int fragment_request = 0x000C000B;

// A short write is not retried: the device is non-blocking and the bytes are lost.
void write_or_drop(int descriptor, const uint8_t *bytes, int32_t count) {
    const ssize_t written = ::write(descriptor, bytes, size_t(count));
    (void)written;
}

} // namespace

bool choose_oss_format(int offered, uint32_t mixer_format, oss_format_choice &choice) {
    choice = oss_format_choice();
    if (mixer_format & sample_8bit) {
        if (offered & AFMT_S8) {
            choice.afmt = AFMT_S8;
        } else if (offered & AFMT_U8) {
            choice.afmt = AFMT_U8;
            choice.xor_mask = 0x8000;
        } else {
            return false;
        }
        return true;
    }
    if (!(mixer_format & sample_16bit)) return false;
    // Of those offered, the last of S16_LE, S16_BE, U16_LE, U16_BE is taken.
    const int order[] = {AFMT_S16_LE, AFMT_S16_BE, AFMT_U16_LE, AFMT_U16_BE};
    for (int f : order)
        if (offered & f) choice.afmt = f;
    if (!choice.afmt) return false;
    if (choice.afmt == AFMT_U16_LE || choice.afmt == AFMT_U16_BE) choice.xor_mask = 0x8000;
    if (choice.afmt == AFMT_S16_BE || choice.afmt == AFMT_U16_BE) {
        const int32_t swapped[4] = {1, 0, 3, 2};
        for (int k = 0; k < 4; ++k) choice.byte_map[k] = swapped[k];
    }
    return true;
}

oss_write_plan plan_oss_write(int32_t w, int32_t r, int32_t ring_size, int32_t room) {
    oss_write_plan plan;
    // A read position at the ring's end is its start: the mixer compares against it, and
    // one left at ring_size would never stop a full ring.
    if (r >= ring_size) r = 0;
    plan.first_offset = r;
    plan.new_read_pos = r;
    if (w == r || room <= 0) return plan;
    if (w > r) {
        plan.first = w - r < room ? w - r : room;
        plan.new_read_pos = r + plan.first;
    } else {
        const int32_t tail = ring_size - r;
        if (tail >= room) {
            plan.first = room;
            plan.new_read_pos = r + room;
        } else {
            plan.first = tail;
            plan.second = w < room - tail ? w : room - tail;
            plan.new_read_pos = plan.second;
        }
    }
    if (plan.new_read_pos >= ring_size) plan.new_read_pos = 0;
    return plan;
}

linux_sound_device::linux_sound_device() : descriptor(-1), mixer(nullptr) {}

linux_sound_device::~linux_sound_device() {
    close();
}

void linux_sound_device::close() {
    if (descriptor != -1) ::close(descriptor);
    descriptor = -1;
}

int linux_sound_device::open(sound_mixer *m) {
    close();
    mixer = m;
    if (!m) return 0;
    descriptor = ::open(dsp_path, O_WRONLY | O_NONBLOCK);
    if (descriptor == -1) return 0;
    int offered = 0;
    if (ioctl(descriptor, SNDCTL_DSP_GETFMTS, &offered) == -1) {
        close();
        return 0;
    }
    ::close(descriptor);
    descriptor = ::open(dsp_path, O_WRONLY | O_NONBLOCK);
    if (descriptor == -1) return 0;
    int fragments = fragment_request;
    if (ioctl(descriptor, SNDCTL_DSP_SETFRAGMENT, &fragments) == -1) {
        close();
        return 0;
    }
    int stereo = (m->format & sample_stereo) ? 1 : 0;
    if (ioctl(descriptor, SNDCTL_DSP_STEREO, &stereo) == -1) {
        close();
        return 0;
    }
    oss_format_choice choice;
    if (!choose_oss_format(offered, m->format, choice)) {
        close();
        return 0;
    }
    m->xor_mask = choice.xor_mask;
    for (int k = 0; k < 4; ++k) m->byte_map[k] = choice.byte_map[k];
    int afmt = choice.afmt;
    if (ioctl(descriptor, SNDCTL_DSP_SETFMT, &afmt) == -1) {
        close();
        return 0;
    }
    int speed = m->mix_frequency;
    if (ioctl(descriptor, SNDCTL_DSP_SPEED, &speed) == -1 || speed <= 0) {
        close();
        return 0;
    }
    // The rate the device grants runs the whole mixer, voices' steps included.
    m->mix_frequency = speed;
    for (int32_t i = 0; i < m->voice_count; ++i) m->voices[i].update_step();
    return 1;
}

int linux_sound_device::update(sound_engine *engine) {
    if (descriptor == -1 || !mixer || !engine || !mixer->ring) return 0;
    audio_buf_info info{};
    if (ioctl(descriptor, SNDCTL_DSP_GETOSPACE, &info) == -1) return 0;
    if (info.fragments <= 0 || info.fragsize <= 0) return 1;
    const int64_t bytes_per_frame = mixer->output_bytes_per_frame();
    int64_t frames = int64_t(info.fragments) * info.fragsize / bytes_per_frame;
    if (frames > mixer->buffer_frames - 1) frames = mixer->buffer_frames - 1;
    if (frames <= 0) return 1;
    const int32_t room = int32_t(frames * bytes_per_frame);
    engine->mix(int32_t(frames));
    const oss_write_plan plan = plan_oss_write(mixer->write_pos, mixer->read_pos, mixer->ring_size, room);
    if (plan.first > 0) write_or_drop(descriptor, mixer->ring + plan.first_offset, plan.first);
    if (plan.second > 0) write_or_drop(descriptor, mixer->ring, plan.second);
    mixer->read_pos = plan.new_read_pos;
    return 1;
}
