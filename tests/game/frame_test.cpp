// The frame pass of a playing tick: the layer order of one drawn frame, the sorted enemy layers,
// the update order with pause and the boss's still tick, the collision pass with its order and
// dying tests, the level end and the on-screen message; and the input actions routed by mode,
// with fire, Return and the button held over a change of mode, and a pause taken as play fades
// out.
#include "game/game.h"

#include "core/object_pool.h"
#include "core/ptrlist.h"
#include "game/bigboss.h"
#include "game/bonus.h"
#include "game/charset.h"
#include "game/enemy.h"
#include "game/explosion.h"
#include "game/level.h"
#include "game/particle.h"
#include "game/sprite.h"
#include "game/weapon.h"
#include "tests/game/pack_fixtures.h"
#include "tests/support/memory_sound_device.h"
#include "tests/support/platform_stub.h"
#include "tests/support/recording_screen.h"
#include "sound/sound_engine.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

constexpr int sprite_count = 8;
enum fixture_sprite {
    ship_sprite,
    enemy_sprite,
    boss_sprite,
    shot_sprite,
    bonus_sprite,
    debris_sprite,
    spark_sprite
};

// A playing game on a recording screen, with solid sprites of 8 x 4 pixels (sprite i is
// (8 + 2i) wide), an enemy type of each kind (0 air, 1 ground, 2 both, 3 npc air), a weapon type,
// a points bonus type and one level.
struct play_game {
    game g;
    recording_screen *screen;
    memory_sound_device device;

    play_game() {
        EXPECT_EQ(setup_pools(), 1);
        reset_platform_record();
        g.delete_screen();
        screen = new recording_screen(800, 600);
        g.current_screen = screen;
        g.sound->set_device(&device);
        g.setup_sound();
        for (int i = 0; i < sprite_count; ++i) {
            sprite *s = append(g.sprites);
            s->allocate_phases(1);
            s->phases[0].create(8 + 2 * i, 4, 0);
            for (int k = 0; k < s->phases[0].width * 4; ++k) s->phases[0].pixels[k] = 0x00FFFFFF;
            s->phases[0].build_mask();
        }
        for (int flags : {enemy_flag_air, enemy_flag_ground, enemy_flag_air | enemy_flag_ground,
                          enemy_flag_air | enemy_flag_npc}) {
            enemy_type *t = append(g.enemy_types);
            t->flags = flags;
            t->strength = 5000;
        }
        append(g.weapon_types)->hit_points = 30;
        append(g.bonus_types)->kind = bonus_additional_points;
        g.bonus_types[0]->points = 500;
        level *l = append(g.levels);
        l->length = 1000;
        g.transition.start(mode_playing);
        g.transition.fade_state = fade_steady;
        g.title_music_pending = 0;
        g.player.lives = 3;
        g.player.body = 100;
        g.player.anim.sprite = ship_sprite;
        for (int slot : {player_slot_flying, player_slot_dying}) // one phase of the ship, long
            g.player.animations[slot].data = new int32_t[4]{ship_sprite, 0, 1000, -1};
        place(g.player.x, g.player.y, 400, 500);
    }
    template <class T> static T *append(T **&list) {
        const int n = ptrlist_length(list);
        ptrlist_append(list);
        return list[n] = new T;
    }
    // World position of the screen point (column, row) at the current view.
    void place(int32_t &x, int32_t &y, int column, int row) const {
        x = column << 8;
        y = g.scroll_position - (row << 8);
    }
    enemy *add_enemy(int type, int column, int row) {
        enemy *e = new enemy;
        e->type = type;
        e->health = 100;
        e->player.sprite = enemy_sprite;
        place(e->x, e->y, column, row);
        g.add_enemy(e);
        return e;
    }
    bigboss *add_boss(int column, int row) {
        bigboss *b = new bigboss;
        b->health = 1000;
        b->player.sprite = boss_sprite;
        place(b->x, b->y, column, row);
        g.add_bigboss(b);
        return b;
    }
    projectile *add_shot(int owner, int column, int row) {
        projectile *p = new projectile;
        p->owner = owner;
        p->sprite = shot_sprite;
        place(p->x, p->y, column, row);
        g.add_projectile(p);
        return p;
    }
    bonus *add_bonus(int column, int row) {
        bonus *b = new bonus;
        b->player.sprite = bonus_sprite;
        place(b->x, b->y, column, row);
        g.add_bonus(b);
        return b;
    }
    // The recorded sprite draws, as the index of the sprite drawn.
    std::vector<int> sprites_drawn() const {
        std::vector<int> out;
        for (const recorded_call &c : screen->calls)
            if (c.op == "draw_sprite")
                for (int i = 0; i < sprite_count; ++i)
                    if (c.s == g.sprites[i]) out.push_back(i);
        return out;
    }
};

TEST(FramePass, LayersOfOnePlayFrameInOrder) {
    play_game p;
    p.g.scroll_position = 1000 << 8;
    p.g.player.y = p.g.scroll_position - (500 << 8);
    p.add_enemy(1, 100, 100); // ground
    p.add_enemy(0, 110, 100); // air
    p.add_boss(200, 100);
    p.add_shot(1, 300, 100);
    p.add_bonus(400, 100);
    debris *d = new debris;
    d->player.sprite = debris_sprite;
    p.place(d->x, d->y, 500, 100);
    d->y -= 0x40;
    p.g.add_debris(d);
    particle *spark = new particle;
    spark->player.sprite = spark_sprite;
    p.place(spark->x, spark->y, 600, 100);
    spark->y -= 0x40;
    p.g.add_particle(spark);
    p.g.paused = 1;
    p.g.show_message("HI");
    p.g.transition.start(mode_playing); // fading in

    p.g.render_frame();
    const std::vector<int> order = p.sprites_drawn();
    // ground enemies, air enemies, bosses, projectiles, bonuses, debris, the ship, particles
    const std::vector<int> expected = {enemy_sprite, enemy_sprite,  boss_sprite, shot_sprite,
                                       bonus_sprite, debris_sprite, ship_sprite, spark_sprite};
    // (what follows the particles is the in-play hud's)
    ASSERT_GE(order.size(), expected.size());
    EXPECT_EQ(std::vector<int>(order.begin(), order.begin() + expected.size()), expected);
    const auto &calls = p.screen->calls;
    ASSERT_GE(calls.size(), 4u);
    EXPECT_EQ(calls[0].op, "begin_frame");
    EXPECT_TRUE(calls[1].op == "fill_rect" || calls[1].op == "draw_background"); // the background
    // The pause's half-dark fade comes after the world, then the message, then the mode's fade.
    std::vector<int64_t> fades;
    for (const recorded_call &c : p.screen->of("fade")) fades.push_back(c.args[0]);
    EXPECT_EQ(fades, (std::vector<int64_t>{128, 0}));
    EXPECT_EQ(calls.back().op, "fade");
    int last_world_sprite = 0, pause_fade = 0, message_box = 0;
    for (size_t i = 0; i < calls.size(); ++i) {
        if (calls[i].op == "draw_sprite") last_world_sprite = int(i);
        if (calls[i].op == "fade" && calls[i].args[0] == 128) pause_fade = int(i);
        if (calls[i].op == "fill_rect" && (calls[i].args[4] & 0xFFFFFF) == 0x384F60) message_box = int(i);
    }
    EXPECT_LT(last_world_sprite, pause_fade);
    EXPECT_LT(pause_fade, message_box);

    // Bonuses sit on whole rows; debris and particles take the view's fraction with smooth
    // scrolling on, and none with it off.
    auto drawn = [&](int sprite_index) {
        for (const recorded_call &c : p.screen->calls)
            if (c.op == "draw_sprite" && c.s == p.g.sprites[sprite_index]) return c.args;
        return std::vector<int64_t>();
    };
    // (sprite i is 8 + 2i wide: its centre is 4 + i columns in)
    EXPECT_EQ(drawn(bonus_sprite), (std::vector<int64_t>{400 - 8, 100 - 2, 0}));
    EXPECT_EQ(drawn(debris_sprite), (std::vector<int64_t>{500 - 9, 100 - 2, 0x40}));
    EXPECT_EQ(drawn(spark_sprite), (std::vector<int64_t>{600 - 10, 100 - 2, 0x40}));
    p.g.options.smooth_scroll = 0;
    p.screen->calls.clear();
    p.g.render_frame();
    EXPECT_EQ(drawn(spark_sprite), (std::vector<int64_t>{600 - 10, 100 - 2, 0}));
}

TEST(FramePass, EnemyLayersDrawInKeyOrder) {
    play_game p;
    p.g.enemy_types[0]->layer = 2 * layer_key_step;
    p.g.enemy_types[2]->layer = 1 * layer_key_step;
    enemy *air_late = p.add_enemy(0, 10, 10);  // key 512
    enemy *both = p.add_enemy(2, 20, 10);      // key 256: both layers
    enemy *ground = p.add_enemy(1, 30, 10);    // key 0
    enemy *air_early = p.add_enemy(3, 40, 10); // key 0 taken: 1
    const int frame_width = 8 + 2 * enemy_sprite;
    p.g.render_frame();
    std::vector<int> columns;
    for (const recorded_call &c : p.screen->of("draw_sprite"))
        if (c.s == p.g.sprites[enemy_sprite]) columns.push_back(int(c.args[0]) + frame_width / 2);
    // Ground layer: key 0, 256; air layer: 1, 256, 512. The type of both layers draws its ground
    // and its air picture in each pass.
    EXPECT_EQ(columns, (std::vector<int>{30, 20, 20, 40, 20, 20, 10}));
    EXPECT_EQ(ground->draw_key, 0);
    EXPECT_EQ(air_early->draw_key, 1);
    EXPECT_EQ(both->draw_key, 256);
    EXPECT_EQ(air_late->draw_key, 512);
}

TEST(UpdatePass, PauseFreezesTheWorldButNotTheFadesOrTheSound) {
    play_game p;
    p.g.update_frame();
    EXPECT_EQ(p.g.scroll_position, 256);
    const int y = p.g.player.y;
    p.g.paused = 1;
    p.g.transition.switch_to(request_menu);
    const size_t fed = p.device.taken.size();
    for (int i = 0; i < 10; ++i) p.g.update_frame();
    EXPECT_EQ(p.g.scroll_position, 256);
    EXPECT_EQ(p.g.player.y, y);
    EXPECT_EQ(p.g.transition.counter, 10);
    EXPECT_GT(p.device.taken.size(), fed);
    EXPECT_EQ(p.g.sound->mixer.voices[0].left_volume, 32 - 9 * 32 / 32); // the music fades out
}

TEST(UpdatePass, ViewStandsStillWhileABossIsPresentAndOneTickAfter) {
    play_game p;
    bigboss *boss = p.add_boss(400, 100);
    for (int i = 0; i < 5; ++i) p.g.update_frame();
    EXPECT_EQ(p.g.scroll_position, 0);
    EXPECT_EQ(p.g.boss_present, 1);
    p.g.remove_bigboss(boss);
    p.g.update_frame(); // finds no boss: clears the flag, does not scroll
    EXPECT_EQ(p.g.boss_present, 0);
    EXPECT_EQ(p.g.scroll_position, 0);
    p.g.update_frame();
    EXPECT_EQ(p.g.scroll_position, 256);
}

TEST(UpdatePass, LevelEndsAtItsLengthOnceNoFadeRuns) {
    play_game p;
    p.g.levels[0]->length = 3;
    p.g.transition.start(mode_playing); // still fading in
    for (int i = 0; i < 5; ++i) p.g.update_frame();
    EXPECT_EQ(p.g.transition.fade_state, fading_in);
    for (int i = 5; i < fade_duration; ++i) p.g.update_frame();
    EXPECT_EQ(p.g.transition.fade_state, fade_steady);
    p.g.update_frame();
    EXPECT_EQ(p.g.transition.fade_state, fading_out);
    EXPECT_EQ(p.g.transition.next_mode(), request_continue);
}

TEST(CollisionPass, PlayerShotHitsTheBossBeforeAnEnemyBelowIt) {
    play_game p;
    bigboss *boss = p.add_boss(300, 100);
    enemy *foe = p.add_enemy(0, 300, 100);
    projectile *shot = p.add_shot(projectile_owner_player, 300, 100);
    p.g.collision_step();
    EXPECT_EQ(p.g.projectiles.find(shot), -1); // removed at once
    EXPECT_EQ(boss->health, 1000 - 30);
    EXPECT_EQ(foe->health, 100);
    // Without the boss the enemy is hit; a bonus in front of it comes first.
    p.g.remove_bigboss(boss);
    bonus *b = p.add_bonus(300, 100);
    p.add_shot(projectile_owner_player, 300, 100);
    p.g.collision_step();
    EXPECT_EQ(b->converted, 1);
    EXPECT_EQ(foe->health, 100);
    p.add_shot(projectile_owner_player, 300, 100);
    p.g.collision_step();
    EXPECT_EQ(foe->health, 70);
    EXPECT_EQ(p.g.projectiles.used(), 0);
}

TEST(CollisionPass, ShotsHitOnlyTheOtherSide) {
    play_game p;
    enemy *foe = p.add_enemy(0, 300, 100);
    bigboss *boss = p.add_boss(300, 100);
    bonus *b = p.add_bonus(300, 100);
    projectile *enemy_shot = p.add_shot(projectile_owner_enemy, 300, 100);
    projectile *own_shot = p.add_shot(projectile_owner_player, 400, 500); // over the ship
    p.g.collision_step();
    EXPECT_EQ(foe->health, 100);
    EXPECT_EQ(boss->health, 1000);
    EXPECT_EQ(b->converted, 0);
    EXPECT_EQ(p.g.projectiles.find(enemy_shot), 0);
    EXPECT_EQ(p.g.projectiles.find(own_shot), 1);
    // An enemy's shot over the ship hits it and goes.
    enemy_shot->x = p.g.player.x;
    enemy_shot->y = p.g.player.y;
    p.g.collision_step();
    EXPECT_EQ(p.g.projectiles.find(enemy_shot), -1);
}

TEST(CollisionPass, BonusTouchedInTheTickTheShipDiesIsNotTaken) {
    play_game p;
    p.g.player.body = 1;
    p.add_enemy(0, 400, 500);
    bonus *b = p.add_bonus(400, 500);
    p.g.collision_step();
    EXPECT_TRUE(p.g.player_dying());
    EXPECT_EQ(p.g.bonuses.find(b), 0);
    const int kill = p.g.options.kill_points(100); // the enemy died of the contact too
    EXPECT_EQ(p.g.player.score, kill);
    // A living ship takes it.
    p.g.clear_world();
    b = p.add_bonus(400, 500);
    p.g.player.anim.slot = player_slot_flying;
    p.place(p.g.player.x, p.g.player.y, 400, 500);
    p.g.collision_step();
    EXPECT_EQ(p.g.bonuses.used(), 0);
    EXPECT_EQ(p.g.player.score, kill + 500);
}

TEST(MessagePass, SolidFor51FramesThenFadingOver49) {
    play_game p;
    p.g.transition.start(mode_menu);
    p.g.transition.fade_state = fade_steady;
    p.g.show_message("FULL SCREEN MODE CAN NOT BE INITIALIZED");
    std::vector<int> alphas;
    for (int i = 0; i < 101; ++i) {
        p.screen->calls.clear();
        p.g.render_frame();
        for (const recorded_call &c : p.screen->of("fill_rect"))
            if ((c.args[4] & 0xFFFFFF) == 0x384F60) alphas.push_back(int(uint32_t(c.args[4]) >> 24));
    }
    ASSERT_EQ(alphas.size(), 100u);
    for (int i = 0; i < 51; ++i) EXPECT_EQ(alphas[i], 0) << i;
    for (int i = 51; i < 100; ++i) EXPECT_EQ(alphas[i], 255 - (100 - i) * 255 / 50) << i;
    EXPECT_EQ(alphas.back(), 250);
}

// What each direction and fire do in each mode outside the hud's screens.
TEST(InputRouting, DirectionsAndFireByMode) {
    play_game p;
    const int x = p.g.player.x, y = p.g.player.y;
    for (int mode : {mode_loading, mode_intro, mode_menu, mode_end_screen, mode_top_scores}) {
        p.g.transition.start(mode);
        p.g.transition.fade_state = fade_steady;
        p.g.on_left();
        p.g.on_up();
        p.g.on_pointer(10, 10, 0);
        EXPECT_EQ(p.g.player.x, x) << mode; // the ship is steered only in play
        EXPECT_EQ(p.g.player.y, y) << mode;
    }
    // The end screen: fire and the back key leave it.
    for (auto action : {&game::on_fire, &game::on_back_key}) {
        p.g.transition.start(mode_end_screen);
        p.g.transition.fade_state = fade_steady;
        (p.g.*action)();
        EXPECT_EQ(p.g.transition.fade_state, fading_out);
        EXPECT_EQ(p.g.transition.next_mode(), request_continue);
    }
    // Play: a diagonal is two steps, and the pointer follows the ship.
    p.g.transition.start(mode_playing);
    p.g.on_left();
    p.g.on_up();
    EXPECT_EQ(p.g.player.x, x - 5120);
    EXPECT_EQ(p.g.player.y, y + 5120);
    EXPECT_EQ(platform_record.warp_x, (x - 5120) >> 8);
    EXPECT_EQ(platform_record.warp_y, (p.g.scroll_position - (y + 5120)) >> 8);
    // A dying ship neither moves nor fires nor follows the pointer.
    p.g.player.anim.slot = player_slot_dying;
    const int warps = platform_record.warp_pointer;
    p.g.on_right();
    p.g.on_down();
    p.g.on_pointer(0, 0, 1);
    EXPECT_EQ(p.g.player.x, x - 5120);
    EXPECT_EQ(platform_record.warp_pointer, warps);
}

// The selecting inputs down in one tick.
struct selecting {
    int fire = 0, enter = 0, button = 0;
};
constexpr selecting none{}, fire_key{1, 0, 0}, return_key{0, 1, 0}, pointer_button{0, 0, 1};

// The other keys down in one tick: two directions, the pause and in-play display bindings, and
// the back key.
struct keys_down {
    int right = 0, down = 0, pause = 0, hud = 0, back = 0;
};
constexpr keys_down right_key{1, 0, 0, 0, 0}, down_key{0, 1, 0, 0, 0}, pause_key{0, 0, 1, 0, 0},
    pause_and_display_keys{0, 0, 1, 1, 0}, back_pause_and_display_keys{0, 0, 1, 1, 1};

// One tick as the frame ticks of both platforms run it: the selecting inputs read (fades
// included); unless a fade outside play takes no input, the pointer resting on the ship, the
// directions unless paused, the fire keys, the pause and display keys in play, the back key when
// no fade runs, and the key repeat cleared when nothing is down; then the update.
void run_tick(game &g, selecting in, keys_down keys = {}) {
    const int mode = g.transition.mode();
    g.read_held_inputs(in.fire, in.enter, in.button);
    if (!g.transition.is_fading() || mode == mode_playing) {
        g.on_pointer(g.player.x >> 8, (g.scroll_position - g.player.y) >> 8, in.button);
        if (!g.is_paused()) {
            if (keys.right) g.on_right();
            if (keys.down) g.on_down();
        }
        g.on_fire_keys(in.fire, in.enter, in.button);
        if (mode == mode_playing) {
            if (keys.pause) g.set_paused(1);
            if (keys.hud) g.cycle_hud_mode();
        }
        if (!g.transition.is_fading() && keys.back) g.on_back_key();
        const int any_key =
            in.fire || in.enter || keys.right || keys.down || keys.pause || keys.hud || keys.back;
        if (!any_key && !in.button) g.clear_key_delay();
    }
    g.update_frame();
}

void run_ticks(game &g, selecting in, int ticks) {
    for (int i = 0; i < ticks; ++i) run_tick(g, in);
}

void lost_the_last_life(game &g) {
    g.player.lives = 0;
}
void made_the_table(game &g) {
    g.high_scores.last_inserted = 1;
}
void missed_the_table(game &g) {
    g.high_scores.last_inserted = -1;
}
void nothing_set(game &) {}
int leaving(const game &g) {
    return g.transition.fade_state == fading_out;
}
int naming_ended(const game &g) {
    return g.high_scores.last_inserted == -1;
}

// A change of mode with one selecting input held from before the request to well after the new
// screen's fade-in, and what that input does on the new screen once pressed.
struct held_over_case {
    const char *name;
    int mode, request;
    void (*before)(game &);
    selecting held;
    int new_mode;
    int (*acted)(const game &);
};

const held_over_case held_over_cases[] = {
    {"game_over_fire", mode_playing, request_continue, lost_the_last_life, fire_key, mode_end_screen,
     leaving},
    {"game_over_return", mode_playing, request_continue, lost_the_last_life, return_key, mode_end_screen,
     leaving},
    {"game_over_button", mode_playing, request_continue, lost_the_last_life, pointer_button, mode_end_screen,
     leaving},
    {"victory_fire", mode_playing, request_continue, nothing_set, fire_key, mode_end_screen, leaving},
    {"end_screen_to_name_entry_fire", mode_end_screen, request_continue, made_the_table, fire_key,
     mode_top_scores, naming_ended},
    {"end_screen_to_name_entry_button", mode_end_screen, request_continue, made_the_table, pointer_button,
     mode_top_scores, naming_ended},
    {"end_screen_to_menu_return", mode_end_screen, request_continue, missed_the_table, return_key, mode_menu,
     leaving},
    {"abandoned_to_menu_fire", mode_playing, request_menu, nothing_set, fire_key, mode_menu, leaving},
    {"abandoned_to_menu_return", mode_playing, request_menu, nothing_set, return_key, mode_menu, leaving},
    {"top_scores_to_menu_fire", mode_top_scores, request_menu, missed_the_table, fire_key, mode_menu,
     leaving},
};

void PrintTo(const held_over_case &c, std::ostream *out) {
    *out << c.name;
}

class HeldOverAChangeOfMode : public ::testing::TestWithParam<held_over_case> {};

// Held, the input does nothing on the new screen however long it stays down; let go for one
// tick and pressed again, it acts at once.
TEST_P(HeldOverAChangeOfMode, ActsOnlyOncePressedAgain) {
    const held_over_case &c = GetParam();
    play_game p;
    p.g.transition.start(c.mode);
    p.g.transition.fade_state = fade_steady;
    c.before(p.g);
    run_tick(p.g, c.held);
    p.g.transition.switch_to(c.request);
    run_ticks(p.g, c.held, 2 * fade_duration);
    ASSERT_EQ(p.g.transition.mode(), c.new_mode);
    ASSERT_EQ(p.g.transition.fade_state, fade_steady);
    run_ticks(p.g, c.held, 100);
    EXPECT_EQ(p.g.transition.mode(), c.new_mode);
    EXPECT_FALSE(c.acted(p.g)) << "held over the change";
    run_tick(p.g, none);
    EXPECT_FALSE(c.acted(p.g));
    run_tick(p.g, c.held);
    EXPECT_TRUE(c.acted(p.g)) << "pressed again";
}

INSTANTIATE_TEST_SUITE_P(Inputs, HeldOverAChangeOfMode, ::testing::ValuesIn(held_over_cases),
                         [](const ::testing::TestParamInfo<held_over_case> &info) {
                             return info.param.name;
                         });

TEST(HeldInputs, APressAfterTheChangeActsAtOnceAndRepeatsAsOnTheScreen) {
    play_game p;
    p.g.player.lives = 0;
    p.g.transition.switch_to(request_continue);
    run_ticks(p.g, fire_key, fade_duration + 10); // into the end screen's fade-in, fire down
    ASSERT_EQ(p.g.transition.mode(), mode_end_screen);
    run_tick(p.g, none); // let go and pressed again while the screen fades in
    run_ticks(p.g, fire_key, fade_duration - 11);
    ASSERT_EQ(p.g.transition.fade_state, fade_steady);
    EXPECT_FALSE(leaving(p.g));
    run_tick(p.g, fire_key);
    EXPECT_TRUE(leaving(p.g)) << "the first tick that takes input";

    // Another input pressed after the change acts while the one held over is still down.
    play_game q;
    q.g.transition.switch_to(request_menu);
    run_ticks(q.g, return_key, 2 * fade_duration);
    ASSERT_EQ(q.g.transition.mode(), mode_menu);
    q.g.hud.selected_item = item_difficulty;
    run_ticks(q.g, return_key, 20);
    EXPECT_EQ(q.g.hud.selected_item, item_difficulty);
    // The fire key pressed on the menu and held: the menu's key repeat, every 10 ticks.
    int selections = 0, selected = q.g.hud.selected_item;
    for (int tick = 0; tick < 25; ++tick) {
        run_tick(q.g, {1, 1, 0});
        if (q.g.hud.selected_item != selected) ++selections, selected = q.g.hud.selected_item;
    }
    EXPECT_EQ(selections, 3); // DIFFICULTY opens on EASY, EASY sets it, DIFFICULTY again
    EXPECT_EQ(q.g.hud.selected_item, item_easy);
}

// Fire held through the fade into play fires there: the ship's fire is meant to be held.
TEST(HeldInputs, FireHeldIntoPlayFiresAtOnce) {
    play_game p;
    p.g.transition.start(mode_menu);
    p.g.transition.fade_state = fade_steady;
    p.g.player.lives = -1;
    run_tick(p.g, fire_key); // NEW GAME
    ASSERT_TRUE(leaving(p.g));
    run_ticks(p.g, fire_key, fade_duration);
    ASSERT_EQ(p.g.transition.mode(), mode_playing);
    p.g.set_paused(1);
    run_tick(p.g, fire_key);
    EXPECT_EQ(p.g.is_paused(), 0) << "fire ends the pause in play, held over or not";
    // The button too.
    p.g.set_paused(1);
    run_tick(p.g, pointer_button);
    EXPECT_EQ(p.g.is_paused(), 0);
}

// Runs ticks with nothing down until the mode is `mode` and steady (at most a few fades).
void run_until_steady_in(game &g, int mode) {
    for (int i = 0; i < 4 * fade_duration && (g.transition.mode() != mode || g.transition.is_fading()); ++i)
        run_tick(g, none);
}

// Play left with the pause key held through its fade-out, the in-play display key pressed with
// it: the pause is taken in the fade ("GAME PAUSED" on the fading field), and ends with play, so
// the first direction pressed on the screen that follows acts at once.
struct pause_left_with_play_case {
    const char *name;
    void (*before)(game &); // the state of play, and the request when play ends by itself
    keys_down first;        // the keys of the tick that leaves play, or of the first of its fade-out
    int new_mode;
    // The first screen that takes input after play, reached from the new mode's steady state,
    // and whether its first direction pressed acted.
    int next_screen;
    keys_down direction;
    int (*acted)(const game &);
};

void abandoned(game &) {}
void last_life_lost_into_the_table(game &g) {
    g.player.lives = 0;
    g.player.score = 20001;
    g.transition.switch_to(request_continue);
}
int selection_moved(const game &g) {
    return g.hud.selected_item == item_difficulty;
}
int name_cursor_moved(const game &g) {
    return g.hud.name_cursor == 1;
}

const pause_left_with_play_case pause_left_with_play_cases[] = {
    {"abandoned_with_the_back_key_to_the_menu", abandoned, back_pause_and_display_keys, mode_menu, mode_menu,
     down_key, selection_moved},
    {"game_over_to_the_name_entry", last_life_lost_into_the_table, pause_and_display_keys, mode_end_screen,
     mode_top_scores, right_key, name_cursor_moved},
};

void PrintTo(const pause_left_with_play_case &c, std::ostream *out) {
    *out << c.name;
}

class PauseLeftWithPlay : public ::testing::TestWithParam<pause_left_with_play_case> {};

TEST_P(PauseLeftWithPlay, TheFirstDirectionAfterPlayActs) {
    const pause_left_with_play_case &c = GetParam();
    play_game p;
    p.g.hud.selected_item = item_new_game;
    c.before(p.g);
    run_tick(p.g, none, c.first);
    ASSERT_EQ(p.g.transition.fade_state, fading_out);
    run_tick(p.g, none, pause_key);
    EXPECT_EQ(p.g.is_paused(), 1) << "the pause key is taken in play's fade-out";
    for (int i = 0; i < 2 * fade_duration && p.g.transition.mode() == mode_playing; ++i)
        run_tick(p.g, none, pause_key);
    ASSERT_EQ(p.g.transition.mode(), c.new_mode);
    EXPECT_EQ(p.g.is_paused(), 0) << "the pause outlived play";

    run_until_steady_in(p.g, c.new_mode);
    if (c.next_screen != c.new_mode) {
        run_tick(p.g, fire_key); // the end screen's fire, its first tick that takes input
        ASSERT_TRUE(leaving(p.g));
        for (int i = 0; i < 4 * fade_duration && p.g.transition.is_fading(); ++i) run_tick(p.g, none);
        ASSERT_EQ(p.g.transition.mode(), c.next_screen);
    }
    ASSERT_EQ(p.g.transition.fade_state, fade_steady);
    run_tick(p.g, none, c.direction);
    EXPECT_TRUE(c.acted(p.g)) << "the first direction on the screen after play";
}

INSTANTIATE_TEST_SUITE_P(Inputs, PauseLeftWithPlay, ::testing::ValuesIn(pause_left_with_play_cases),
                         [](const ::testing::TestParamInfo<pause_left_with_play_case> &info) {
                             return info.param.name;
                         });

// A pause taken while a level fades out is a pause in play: the next level begins paused, and
// fire ends it there.
TEST(PauseLeftWithPlay, APauseInTheLevelEndFadeGoesOnIntoTheNextLevel) {
    play_game p;
    play_game::append(p.g.levels)->length = 1000;
    p.g.transition.switch_to(request_continue); // level 1's end
    for (int i = 0; i < 2 * fade_duration && p.g.current_level == 0; ++i) run_tick(p.g, none, pause_key);
    ASSERT_EQ(p.g.transition.mode(), mode_playing);
    ASSERT_EQ(p.g.current_level, 1);
    EXPECT_EQ(p.g.is_paused(), 1);
    run_ticks(p.g, none, 40);
    EXPECT_EQ(p.g.scroll_position, 0) << "the next level stands still while paused";
    run_tick(p.g, fire_key);
    EXPECT_EQ(p.g.is_paused(), 0);
}

TEST(InputRouting, PackChoiceStaysWithinThePackList) {
    game g;
    char *error = nullptr;
    std::vector<std::string> paths;
    for (const char *title : {"One", "Two", "Three"}) {
        paths.push_back(temp_path(std::string("route-") + title + ".pak"));
        ASSERT_TRUE(make_pack(paths.back(), {member("description.txt", description("QUVANE", title))}));
    }
    std::vector<char *> list;
    for (std::string &s : paths) list.push_back(&s[0]);
    list.push_back(nullptr);
    ASSERT_EQ(g.pack_set.scan_packs(list.data(), "QUVANE", &error), 1);
    g.transition.start(mode_pack_choice);
    g.transition.fade_state = fade_steady;
    const struct {
        void (game::*action)();
        int selected;
    } steps[] = {{&game::on_up, 0},   {&game::on_down, 1},  {&game::on_down, 2}, {&game::on_down, 2},
                 {&game::on_left, 2}, {&game::on_right, 2}, {&game::on_up, 1}};
    for (const auto &s : steps) {
        (g.*s.action)();
        EXPECT_EQ(g.pack_set.selected, s.selected);
    }
    EXPECT_EQ(g.transition.fade_state, fade_steady);
    g.on_pointer(5, 5, 1); // a click chooses, as fire does
    EXPECT_EQ(g.transition.fade_state, fading_out);
    EXPECT_EQ(g.transition.next_mode(), request_continue);
}

} // namespace
