// What the program knows before any game content exists: the loader charset and logo read from
// base.pak, the game packs found in the program's folder, the one the player picks, and the two
// byte counters of the loading progress bar. It draws the pack choice and the loading screen.
#pragma once

#include <cstdint>

struct game;
struct charset;
struct sprite;

constexpr int pack_title_size = 64; // title field of description.txt, zero-terminated
constexpr int pack_id_size = 16;    // game id field of description.txt, zero-terminated
constexpr int pack_description_size = pack_id_size + pack_title_size; // 80 bytes read
constexpr int pack_choice_left = 40; // pack list position on the choice screen
constexpr int pack_choice_top = 40;

struct pack_set {
    charset *loader_charset;     // owned; draws the pack titles
    sprite *loader_logo;         // owned; one frame once base.pak is loaded
    char **titles = nullptr;     // count texts of pack_title_size bytes
    char **file_names = nullptr; // count paths, as the scan was given them
    int selected = 0;
    int count = 0;
    int64_t loaded_bytes = 0; // bytes of the chosen pack read so far (the content loaders add to it)
    int64_t total_bytes = 0;  // sum of the stored sizes of the chosen pack's members

    pack_set();
    ~pack_set();
    pack_set(const pack_set &) = delete;
    pack_set &operator=(const pack_set &) = delete;

    // Reads descriptor.txt of base.pak: the loader charset (scaled by g.scale) and the logo.
    int load_base_pack(game &g, const char *path, char **error);
    // Keeps the candidates (a null-terminated list of paths) whose description.txt carries
    // game_id. 1 when at least one was kept, else 0 after appending a message.
    int scan_packs(char *const *candidates, const char *game_id, char **error);
    // Sets the progress counters for the selected pack.
    void open_game_pack();
    const char *selected_file() const { return count > 0 ? file_names[selected] : nullptr; }

    // The pack choice actions; each acts only in the pack choice mode.
    void previous(game &g);
    void next(game &g);
    void choose(game &g);

    // The whole frame of the pack choice and the loading screen.
    void draw(game &g);
    // Width in pixels of the progress bar's light part: loaded of the inner width, or 0 while
    // the total is not positive.
    static int progress_width(int64_t loaded, int64_t total, int inner_width);
    int progress_width(int inner_width) const {
        return progress_width(loaded_bytes, total_bytes, inner_width);
    }
};
