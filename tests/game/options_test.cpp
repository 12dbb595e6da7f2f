// config.txt reading and writing, key display names and cheat codes.
#include "game/options.h"

#include "tests/support/test_files.h"
#include "tests/support/platform_stub.h"
#include "tests/game/config_text.h"

#include "core/error_text.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Compares what config.txt holds and leaves out cheat_flags, which save_config does not write.
// EXPECT is used throughout, so one run reports all the fields that differ instead of stopping at
// the first. A new stored setting has to be added here too, or the round trip and the table of
// files below would not notice its loss.
void expect_same_stored_fields(const options &a, const options &b) {
    EXPECT_EQ(a.difficulty, b.difficulty);
    EXPECT_EQ(a.mix_freq, b.mix_freq);
    EXPECT_EQ(a.mix_quality, b.mix_quality);
    EXPECT_EQ(a.stereo, b.stereo);
    EXPECT_EQ(a.swap_stereo, b.swap_stereo);
    EXPECT_EQ(a.volume, b.volume);
    EXPECT_EQ(a.resolution, b.resolution);
    EXPECT_EQ(a.smooth_scroll, b.smooth_scroll);
    EXPECT_EQ(a.full_screen, b.full_screen);
    EXPECT_EQ(a.hardware_render, b.hardware_render);
    for (int i = 0; i < binding_count; ++i) EXPECT_EQ(a.bindings[i].key, b.bindings[i].key) << i;
    EXPECT_EQ(a.detail_flags, b.detail_flags);
}

// Loads text as config.txt into fresh options; returns load_config's result.
int load_text(const std::string &text, options &opts, double &scale) {
    const std::string path = temp_path("config.txt");
    write_file(path, text);
    // A file without a resolution line leaves the scale alone, so it is set here first. The rows
    // below that expect 1.0 rely on this start value, and callers may pass an uninitialised
    // double.
    scale = 1.0;
    return opts.load_config(path.c_str(), &scale);
}

TEST(OptionsDefaults, ConstructorAndWrittenFile) {
    options opts;
    EXPECT_EQ(opts.difficulty, 1);
    // The multipliers climb by 40 from 56, so difficulty 4 gives 56 + 4 * 40 = 216.
    const int multipliers[] = {56, 96, 136, 176, 216};
    for (int i = 0; i < difficulty_count; ++i) EXPECT_EQ(opts.multipliers[i], multipliers[i]);
    EXPECT_EQ(opts.cheat_flags, 0);
    EXPECT_STREQ(opts.bindings[binding_hud].name, "TOGGLE INGAME HUD");
    EXPECT_STREQ(opts.bindings[binding_fire].name, "FIRE WEAPONS");
    const std::string path = temp_path("defaults.txt");
    ASSERT_EQ(opts.save_config(path.c_str(), nullptr), 1);
    // The whole text is compared, so a change in the order of the lines, a key's spelling or the
    // blanks fails here even where the reader would still accept the file.
    EXPECT_EQ(read_file(path), default_config);
}

TEST(OptionsConfig, RoundTripOfEveryStoredField) {
    options changed;
    changed.difficulty = 4;
    changed.mix_freq = 11025;
    changed.mix_quality = 0;
    changed.stereo = 0;
    changed.swap_stereo = 1;
    changed.volume = 123;
    changed.resolution = 1;
    changed.smooth_scroll = 0;
    changed.full_screen = 0;
    changed.hardware_render = 0;
    // Gives the bindings distinct keys 20, 25, 30 and so on, so two bindings swapped in the file
    // would show. The keys must stay inside the table, 0 to 59. A ninth binding would get 20 + 8 *
    // 5 = 60, which save_config replaces with the default key, and the comparison would fail.
    for (int i = 0; i < binding_count; ++i) changed.bindings[i].key = 20 + i * 5;
    changed.detail_flags = detail_flames | detail_shockwave;
    changed.cheat_flags = 3; // never stored
    const std::string path = temp_path("roundtrip.txt");
    ASSERT_EQ(changed.save_config(path.c_str(), nullptr), 1);

    options read_back;
    double scale = 1.0;
    // Clears the counts left by earlier loads, so the 1 expected below belongs to this load alone.
    reset_platform_record();
    EXPECT_EQ(read_back.load_config(path.c_str(), &scale), 1);
    expect_same_stored_fields(changed, read_back);
    // The scale is the chosen width over 800, so resolution 1, 512x384, gives 512 / 800 = 0.64.
    EXPECT_DOUBLE_EQ(scale, 0.64);
    EXPECT_EQ(read_back.cheat_flags, 0);
    EXPECT_EQ(platform_record.refresh_binding_keys, 1);

    // Every value of every choice survives the trip.
    for (int difficulty = 0; difficulty < difficulty_count; ++difficulty)
        for (int resolution = 0; resolution < resolution_count; ++resolution) {
            options a;
            a.difficulty = difficulty;
            a.resolution = resolution;
            // Together with the 11025 used above, this covers the three rates that the reader can
            // produce.
            a.mix_freq = resolution == 0 ? 22050 : 44100;
            // Varies the particle bits from pair to pair and keeps them within the five that
            // exist. Difficulty 3 with resolution 2 gives 3 * 7 + 2 = 23, which is bits 16, 4, 2
            // and 1.
            a.detail_flags = (difficulty * 7 + resolution) & 31;
            ASSERT_EQ(a.save_config(path.c_str(), nullptr), 1);
            options b;
            // The scale still holds the value of the previous pair, so the check below passes only
            // if this load sets it again from the file's resolution line.
            b.load_config(path.c_str(), &scale);
            expect_same_stored_fields(a, b);
            EXPECT_DOUBLE_EQ(scale, resolution_scales[resolution]);
        }
}

TEST(OptionsConfig, MissingFileKeepsDefaultsAndStillRefreshesKeys) {
    options opts;
    // A value other than the usual 1.0, so a load that reset the scale instead of leaving it alone
    // would be caught.
    double scale = 0.5;
    reset_platform_record();
    EXPECT_EQ(opts.load_config(temp_path("no-such-config.txt").c_str(), &scale), 0);
    expect_same_stored_fields(opts, options());
    EXPECT_DOUBLE_EQ(scale, 0.5);
    // The keys are refreshed even when the load returns 0, because the default bindings have to
    // reach the platform as well.
    EXPECT_EQ(platform_record.refresh_binding_keys, 1);
}

// One fixture per row: the file's text, then the fields it must give (every other stored field
// keeps its default), and whether the file is read to its end.
struct config_case {
    // Becomes part of the test's name, so it must be unique in the table and hold nothing but
    // letters, digits and underscores, as GoogleTest demands.
    const char *name;
    const char *text;
    // Changes a default record into the expected one. It is a plain function pointer, so the
    // lambdas in the rows cannot capture anything.
    void (*expect)(options &);
    double scale;
    // The expected result of load_config. Unknown keys and unknown value words still give 1, while
    // a bad number or a start_bindings without its end gives 0.
    int complete;
};

// The reader works word by word: a key takes the next word as its value, and line ends matter only
// to comments. A yes/no key or particles at the very end of the file finds no value and becomes 0,
// whereas volume without a readable number stops the reading. Particle names are searched for
// inside the word, so "smoke+debris" sets two bits, 1 and 4, giving 5. Inside start_bindings a "#"
// is just an unknown word, so the "up 5" after it still counts.
const config_case config_cases[] = {
    {"resolution_only", "resolution 640x480\n", [](options &o) { o.resolution = 2; }, 0.8, 1},
    {"capital_yes_is_no", "stereo Yes\n", [](options &o) { o.stereo = 0; }, 1.0, 1},
    {"particles_substrings", "particles smoke+debris\n", [](options &o) { o.detail_flags = 5; }, 1.0, 1},
    {"particles_none", "particles none\n", [](options &o) { o.detail_flags = 0; }, 1.0, 1},
    {"particles_last_word", "particles", [](options &o) { o.detail_flags = 0; }, 1.0, 1},
    {"yes_no_last_word", "stereo yes\nfull_screen", [](options &o) { o.full_screen = 0; }, 1.0, 1},
    {"comment_word_at_line_end", "#\nvolume 7\n", [](options &o) { o.volume = 7; }, 1.0, 1},
    {"comment_hides_keys", "# volume 9 stereo no\nvolume 7\n", [](options &o) { o.volume = 7; }, 1.0, 1},
    {"hash_inside_word_is_no_comment", "swap_stereo yes#\nvolume 3\n",
     [](options &o) { o.swap_stereo = 0, o.volume = 3; }, 1.0, 1},
    {"volume_word_ends_reading", "stereo no\nvolume loud\nswap_stereo yes\n",
     [](options &o) { o.stereo = 0; }, 1.0, 0},
    {"volume_beyond_32_bits_ends_reading", "volume 99999999999\nstereo no\n", [](options &) {}, 1.0, 0},
    {"unknown_values_change_nothing",
     "difficulty extreme\nmix_freq 48000\nmix_quality 24bit\nresolution 1024x768\n", [](options &) {}, 1.0,
     1},
    {"unknown_keys_skipped", "colour blue\ndifficulty hard\n", [](options &o) { o.difficulty = 4; }, 1.0, 1},
    {"keys_are_case_sensitive", "Difficulty hard\nVolume 3\n", [](options &) {}, 1.0, 1},
    {"bindings_two_keys", "start_bindings\nfire 12 pause 13\nend_bindings\nvolume 2\n",
     [](options &o) { o.bindings[binding_fire].key = 12, o.bindings[binding_pause].key = 13, o.volume = 2; },
     1.0, 1},
    {"binding_without_number_ends_reading", "start_bindings fire x end_bindings stereo no\n",
     [](options &) {}, 1.0, 0},
    {"comments_not_recognised_in_bindings", "start_bindings # up 5\nend_bindings\n",
     [](options &o) { o.bindings[binding_up].key = 5; }, 1.0, 1},
    {"bindings_until_end_of_file", "start_bindings hud 9",
     [](options &o) { o.bindings[binding_hud].key = 9; }, 1.0, 0},
    {"crlf_line_ends", "difficulty hard\r\nstereo no\r\n# note\r\nvolume 9\r\n",
     [](options &o) { o.difficulty = 4, o.stereo = 0, o.volume = 9; }, 1.0, 1},
    {"later_line_wins", "resolution 400x300\nresolution 512x384\n", [](options &o) { o.resolution = 1; },
     0.64, 1},
};

class OptionsConfigFixture : public ::testing::TestWithParam<config_case> {};

// Starts two records from the same defaults, fills one from the text and the other through the
// row's function, then compares them whole. A setting that the text should not have touched
// therefore fails the test as surely as a wrong value.
TEST_P(OptionsConfigFixture, GivesExactlyTheseFields) {
    const config_case &c = GetParam();
    options read;
    double scale;
    EXPECT_EQ(load_text(c.text, read, scale), c.complete);
    options expected;
    c.expect(expected);
    expect_same_stored_fields(expected, read);
    EXPECT_DOUBLE_EQ(scale, c.scale);
}

// Uses the row's name instead of its index, so a failure reads
// Files/OptionsConfigFixture.GivesExactlyTheseFields/crlf_line_ends and a single row can be picked
// with a filter.
INSTANTIATE_TEST_SUITE_P(Files, OptionsConfigFixture, ::testing::ValuesIn(config_cases),
                         [](const ::testing::TestParamInfo<config_case> &info) { return info.param.name; });

// Numbers outside what the setting can hold are ignored like an unknown value word: the setting
// keeps its value (the default, at start-up) and the reading goes on. A key outside the table
// would leave its binding on no key at all, the boss key included.
TEST(OptionsConfig, OutOfRangeKeysAndVolumeKeepTheirValues) {
    // Where nothing valid is read, the expected numbers are the defaults: boss 16, left 46, volume
    // 256. The rows probe both edges: keys 0 and 59 are taken while -1 and 60 are refused, and
    // volumes 0 and 256 are taken while -1 and 257 are refused. A refusal keeps the value held at
    // that moment, so "volume 100 volume 300" ends at 100 and not at the default.
    const struct {
        const char *text;
        int boss, left, volume;
    } cases[] = {
        {"start_bindings boss 9999 end_bindings", 16, 46, 256},
        {"start_bindings boss -7 end_bindings", 16, 46, 256},
        {"start_bindings boss 60 left -1 end_bindings", 16, 46, 256},
        {"start_bindings boss 2147483647 end_bindings", 16, 46, 256},
        {"start_bindings boss 59 left 0 end_bindings", 59, 0, 256},
        {"start_bindings boss 20 boss 9999 end_bindings", 20, 46, 256}, // the earlier line stays
        {"volume -2147483648", 16, 46, 256},
        {"volume -1", 16, 46, 256},
        {"volume 257", 16, 46, 256},
        {"volume 1000", 16, 46, 256},
        {"volume 0", 16, 46, 0},
        {"volume 256", 16, 46, 256},
        {"volume 100 volume 300", 16, 46, 100},
    };
    for (const auto &c : cases) {
        options read;
        double scale;
        // The added stereo line shows that a refused number does not stop the reading. These
        // numbers all fit in 32 bits; one that does not, such as 99999999999, ends it with 0
        // instead.
        EXPECT_EQ(load_text(std::string(c.text) + "\nstereo no\n", read, scale), 1) << c.text;
        EXPECT_EQ(read.bindings[binding_boss].key, c.boss) << c.text;
        EXPECT_EQ(read.bindings[binding_left].key, c.left) << c.text;
        EXPECT_EQ(read.volume, c.volume) << c.text;
        EXPECT_EQ(read.stereo, 0) << c.text; // the reading went on past the refused number
    }
}

TEST(OptionsConfig, OutOfRangeFieldsAreNeverWrittenOutOfRange) {
    // A record changed by other means than the file and the menus: what is written reads back.
    options odd;
    // The lowest int, written as a subtraction because 2147483648 does not fit in an int and its
    // negation would have a wider type.
    odd.volume = -2147483647 - 1;
    odd.bindings[binding_boss].key = 9999;
    odd.bindings[binding_fire].key = -7;
    odd.bindings[binding_up].key = 5;
    const std::string path = temp_path("out-of-range.txt");
    ASSERT_EQ(odd.save_config(path.c_str(), nullptr), 1);
    const std::string text = read_file(path);
    // Volume and keys are corrected in different ways. A volume is moved to the nearest bound,
    // here 0, while a key outside the table is replaced by its binding's default, 16 for boss and
    // 51 for fire. The valid key 5 is written as it is. The line end in each searched text keeps
    // "up 5" from matching a longer number such as 51.
    EXPECT_NE(text.find("\nvolume 0\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\tboss 16\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\tfire 51\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\tup 5\n"), std::string::npos) << text;
    odd.volume = 5000;
    ASSERT_EQ(odd.save_config(path.c_str(), nullptr), 1);
    EXPECT_NE(read_file(path).find("\nvolume 256\n"), std::string::npos);
}

// Where the reading stops before the end, the rule stays (what follows keeps its value) and one
// line says at which line and why.
TEST(OptionsConfig, ReadingThatStopsEarlySaysWhereAndWhy) {
    // The line number in a message is that of the word that stopped the reading, except for a
    // block without its end, which is reported at its start_bindings line, 3 in that row, although
    // the reader only finds out at the end of the file. The long comment holds one blank and 1022
    // letters, 1023 characters in all, one above the limit.
    const struct {
        const char *what;
        std::string text;
        const char *message; // after "PATH line "
    } cases[] = {
        {"a word for a number", "stereo no\n\nvolume loud\n", "3: \"volume\" needs a number, not \"loud\""},
        {"a number too large", "# volume\nvolume 99999999999\n",
         "2: the number 99999999999 after \"volume\" is too large"},
        {"a binding without a number", "start_bindings\n\tup 48\n\tfire x\nend_bindings\n",
         "3: \"fire\" needs a number, not \"x\""},
        {"a long comment", "volume 4\n# " + std::string(1022, 'c') + "\n",
         "2: a comment is longer than 1022 characters"},
        {"bindings without their end", "volume 4\n\nstart_bindings\n\tfire 12\n",
         "3: start_bindings has no end_bindings"},
        // the tail below would be the number here
        {"the end of the file for a number", "stereo no\r\nvolume",
         "2: \"volume\" needs a number, and the file ends"},
    };
    for (const auto &c : cases) {
        const std::string path = temp_path("stops-early.txt");
        // A text that ends in a line end gets one more setting, which must not take effect. The
        // row that ends in a bare "volume" has to stay the end of the file, so nothing is added to
        // it.
        const bool tail = c.text.back() == '\n';
        write_file(path, c.text + (tail ? "swap_stereo yes\n" : ""));
        options read;
        double scale = 1.0;
        char *error = nullptr;
        EXPECT_EQ(read.load_config(path.c_str(), &scale, &error), 0) << c.what;
        // Stops the test here on null, since building a std::string from a null pointer below
        // would be undefined.
        ASSERT_NE(error, nullptr) << c.what;
        EXPECT_EQ(std::string(error),
                  path + " line " + c.message + "; the settings after it keep their values\n")
            << c.what;
        EXPECT_EQ(read.swap_stereo, 0) << c.what; // the rule is unchanged: nothing after is read
        // The message belongs to the caller once load_config has set it, so it is released in each
        // turn before the pointer goes out of scope.
        free_error(&error);
    }
    // A file read to its end says nothing, and neither does a missing one.
    for (const std::string &text : {std::string(default_config), std::string("volume 7 # no comment\n")}) {
        const std::string path = temp_path("whole.txt");
        write_file(path, text);
        options read;
        double scale = 1.0;
        char *error = nullptr;
        EXPECT_EQ(read.load_config(path.c_str(), &scale, &error), 1);
        EXPECT_EQ(error, nullptr) << error;
        // A missing file returns 0 just as a reading that stops early does. The caller tells the
        // two apart by the message, which stays null here.
        EXPECT_EQ(read.load_config(temp_path("none.txt").c_str(), &scale, &error), 0);
        EXPECT_EQ(error, nullptr) << error;
    }
}

TEST(OptionsConfig, OverlongWordIsCutAndReadingGoesOn) {
    // A 5000-character word, then a real setting: the word fits no key and overflows nothing.
    std::string text(5000, 'x');
    text += " volume 12\n";
    // Only the exact word "yes" switches a setting on, so a value of 300 letters turns stereo off
    // and does not leave it at its default.
    text += "stereo " + std::string(300, 'y') + "\n"; // a long value is no "yes"
    options read;
    double scale;
    EXPECT_EQ(load_text(text, read, scale), 1);
    EXPECT_EQ(read.volume, 12);
    EXPECT_EQ(read.stereo, 0);
}

TEST(OptionsConfig, CommentLineLimit) {
    // The rest of a comment line after its word ("#", then a blank and the text) may hold
    // 1022 characters; one more ends the reading.
    options fits;
    double scale;
    // The blank after "#" counts towards the limit: 1 + 1021 = 1022 characters just fit.
    EXPECT_EQ(load_text("# " + std::string(1021, 'c') + "\nvolume 4\n", fits, scale), 1);
    EXPECT_EQ(fits.volume, 4);
    options too_long;
    // Here 1 + 1022 = 1023 is one too many, so the volume line is not reached and the default 256
    // stays.
    EXPECT_EQ(load_text("# " + std::string(1022, 'c') + "\nvolume 4\n", too_long, scale), 0);
    EXPECT_EQ(too_long.volume, 256);
}

TEST(OptionsConfig, ValueNoMenuOffersWritesNothingAfterItsKey) {
    options opts;
    // None of these three values has a word in the file. The -1 also checks that the writer does
    // not use the resolution as an index before testing it.
    opts.difficulty = 9;
    opts.mix_freq = 48000;
    opts.resolution = -1;
    const std::string path = temp_path("odd.txt");
    ASSERT_EQ(opts.save_config(path.c_str(), nullptr), 1);
    const std::string text = read_file(path);
    EXPECT_NE(text.find("\ndifficulty \n"), std::string::npos);
    EXPECT_NE(text.find("\nmix_freq \n"), std::string::npos);
    EXPECT_NE(text.find("\nresolution \n"), std::string::npos);
    // Reading it back: the empty values take the next word, which is no value; nothing breaks.
    options back;
    double scale = 1.0;
    // An empty value shifts the reading by one word: the key takes the next key as its value, and
    // that key's own value is then skipped as an unknown key. The result is not checked, since the
    // test is about the settings that remain.
    back.load_config(path.c_str(), &scale);
    EXPECT_EQ(back.volume, 256);
    EXPECT_EQ(back.bindings[binding_boss].key, 16);
}

TEST(OptionsKeys, DisplayNames) {
    // Keys 0 to 25 are the letters and 26 to 35 the digits, so digit 9 is 26 + 9 = 35. Punctuation
    // and named keys follow up to 59. Numbers on either side of the table give an empty name.
    const struct {
        int key;
        const char *name;
    } cases[] = {{0, "A"},
                 {25, "Z"},
                 {26, "0"},
                 {35, "9"},
                 {36, "COMMA"},
                 {41, "LEFT BRACKET"},
                 {42, "RIGHT BRACKET"},
                 {45, "BACKSLASH"},
                 {46, "LEFT ARROW"},
                 {50, "ENTER"},
                 {51, "SPACE"},
                 {52, "TAB"},
                 {53, "BACKSPACE"},
                 {59, "RIGHT CTRL"},
                 {60, ""},
                 {-1, ""},
                 {1000, ""}};
    options opts;
    for (const auto &c : cases) {
        opts.bindings[binding_fire].key = c.key;
        // Filled beforehand, so the rows with an empty name prove that the buffer is really
        // written and not left as it was.
        char buffer[key_name_buffer_size] = "garbage";
        opts.binding_key_name(buffer, binding_fire);
        EXPECT_STREQ(buffer, c.name) << c.key;
    }
    // Strictly less than the buffer size leaves room for the terminating zero. A longer name added
    // to the table fails here.
    for (int key = 0; key < key_index_count; ++key)
        EXPECT_LT(std::strlen(key_index_name(key)), size_t(key_name_buffer_size)) << key;
    char buffer[key_name_buffer_size] = "garbage";
    // The index one past the last binding must give an empty name without reading beyond the
    // array.
    opts.binding_key_name(buffer, binding_count);
    EXPECT_STREQ(buffer, "");
}

TEST(OptionsCheats, CodesCombineAndClear) {
    options opts;
    opts.apply_cheat_code("QUIBBLEMARK");
    // Entering a code twice keeps its bit: the codes are combined with OR, not toggled or added.
    // The four codes give 1, 2, and then 4 and 8 between them, so all together make 15.
    opts.apply_cheat_code("QUIBBLEMARK");
    EXPECT_EQ(opts.cheat_flags, 1);
    opts.apply_cheat_code("SNOWDRIFT");
    EXPECT_EQ(opts.cheat_flags, 3);
    opts.apply_cheat_code("PLUMBCOAST");
    opts.apply_cheat_code("WINTERGLASS");
    EXPECT_EQ(opts.cheat_flags, 15);
    opts.apply_cheat_code("MOONPARCEL");
    EXPECT_EQ(opts.cheat_flags, 0);
    // The flags are 0 at this point, so a code accepted by mistake would show. Codes must match
    // exactly: another case, a shortened code or a blank at either end is refused.
    for (const char *other : {"QUIBBLEMARK ", "quibblemark", "QUIBBLE", "", " SNOWDRIFT"}) {
        opts.apply_cheat_code(other);
        EXPECT_EQ(opts.cheat_flags, 0) << other;
    }
}

} // namespace

namespace {

// Random files built from the reader's own vocabulary, broken words, comments, long words and
// raw bytes: every one must read without touching memory it does not own (the sanitizer build
// checks that) and leave only values the reader can produce.
TEST(OptionsConfig, SurvivesRandomFiles) {
    const char *const words[] = {"difficulty",
                                 "hard",
                                 "mix_freq",
                                 "22050",
                                 "mix_quality",
                                 "8bit",
                                 "stereo",
                                 "yes",
                                 "no",
                                 "volume",
                                 "-17",
                                 "resolution",
                                 "512x384",
                                 "particles",
                                 "smoke+flames",
                                 "start_bindings",
                                 "end_bindings",
                                 "fire",
                                 "12",
                                 "boss",
                                 "#",
                                 "# comment",
                                 "\n",
                                 "\r\n",
                                 "\t",
                                 "99999999999",
                                 "loud",
                                 "full_screen",
                                 "hardware_render"};
    // A fixed seed repeats the same series of random numbers in each run, so a failure can be
    // reproduced.
    unsigned state = 12345;
    // A linear congruential generator. The unsigned product wraps round without undefined
    // behaviour, and the comma returns bits 16 to 30 of the new state, a number from 0 to 32767,
    // because the low bits of such a generator repeat quickly.
    auto next = [&] { return state = state * 1103515245u + 12345u, (state >> 16) & 0x7FFF; };
    for (int file = 0; file < 300; ++file) {
        std::string text;
        // From 0 to 59 pieces, so an empty file can occur as well.
        const int pieces = int(next() % 60);
        for (int i = 0; i < pieces; ++i) {
            // Picks 0 to 6 add a word from the list, 7 adds a run of one letter and 8 or 9 add raw
            // bytes. Most pieces are therefore real vocabulary, which takes the reader deep into
            // its branches instead of leaving it to skip noise.
            const unsigned pick = next() % 10;
            if (pick < 7) {
                text += words[next() % (sizeof words / sizeof *words)];
            } else if (pick == 7) {
                // Up to 1999 letters, long enough to exceed both the word length and the 1022
                // characters allowed in a comment.
                text += std::string(next() % 2000, char('a' + next() % 26));
            } else {
                // Up to 15 bytes of any value, zero and those above 127 included.
                for (unsigned k = next() % 16; k > 0; --k) text += char(next() & 0xFF);
            }
            text += (next() % 3) ? " " : "\n";
        }
        options read;
        double scale = 1.0;
        // The result is ignored, because a random file may rightly stop the reading early. What
        // was read up to that point must still be valid.
        load_text(text, read, scale);
        EXPECT_GE(read.difficulty, 0);
        EXPECT_LT(read.difficulty, difficulty_count);
        EXPECT_GE(read.resolution, 0);
        EXPECT_LT(read.resolution, resolution_count);
        EXPECT_TRUE(read.mix_freq == 11025 || read.mix_freq == 22050 || read.mix_freq == 44100);
        EXPECT_GE(read.detail_flags, 0);
        EXPECT_LE(read.detail_flags, 31);
        // Scale and resolution must agree however far the reading got. With no resolution read,
        // this compares the 1.0 set by load_text with the scale of the default resolution.
        EXPECT_DOUBLE_EQ(scale, resolution_scales[read.resolution]);
    }
}

} // namespace
