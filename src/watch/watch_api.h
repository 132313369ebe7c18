/* The watch page's module: a replay run again by the game's rules, and what
 * the page draws of it, behind a plain C interface (the browser calls these
 * by name; numbers and pointers only). One BrimWatch per replay; any number
 * may be open at once.
 *
 * The picture list is in drawing order (later on top). A picture number is
 * pack * 256 + entry, with the packs in the order of kWatchPacks; positions
 * are the picture's centre in pixels of the 800 x 600 screen. */
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct BrimWatch BrimWatch;

/* One picture to draw: 24 bytes. */
typedef struct BrimSprite {
    int32_t picture;
    float x, y, width, height;
    float alpha;
} BrimSprite;

/* One line of text in a font of the game (0 the menus' font, 1 the clock's),
 * at world position (x, y) of its left end, as the engine prints: 72 bytes. */
typedef struct BrimText {
    int32_t font;
    float x, y, scaleX, scaleY, spacing;
    float red, green, blue, alpha;
    char text[32]; /* Latin-1, zero-terminated */
} BrimText;

enum { BRIM_WATCH_RUNNING = 0, BRIM_WATCH_ENDED = 1, BRIM_WATCH_FAILED = 2 };

/* A game from a replay file's bytes (copied), before its first frame; null
 * when the file cannot be read or run, and brim_watch_open_error() says why. */
BrimWatch* brim_watch_open(const uint8_t* bytes, uint32_t size);
const char* brim_watch_open_error(void);
void brim_watch_close(BrimWatch* watch);

/* Runs frames until `frame` frames have run, the game ends or a checkpoint
 * differs; the status after it. */
int brim_watch_run(BrimWatch* watch, uint32_t frame);
/* Why it failed (a checkpoint that differs, a record the rules refuse). */
const char* brim_watch_error(const BrimWatch* watch);

uint32_t brim_watch_frame(const BrimWatch* watch);  /* frames run */
uint32_t brim_watch_frames(const BrimWatch* watch); /* frames recorded */
uint32_t brim_watch_checkpoints_total(const BrimWatch* watch);
uint32_t brim_watch_checkpoints_matched(const BrimWatch* watch);

/* The replay's player and its claimed result. */
const char* brim_watch_name(const BrimWatch* watch);
const char* brim_watch_country(const BrimWatch* watch);
uint32_t brim_watch_summary_score(const BrimWatch* watch);
int32_t brim_watch_difficulty(const BrimWatch* watch);

/* The game as it stands. */
int32_t brim_watch_score(const BrimWatch* watch);
int32_t brim_watch_level(const BrimWatch* watch);
int32_t brim_watch_lives(const BrimWatch* watch);
int32_t brim_watch_health(const BrimWatch* watch);
int32_t brim_watch_ammo(const BrimWatch* watch);
double brim_watch_clock(const BrimWatch* watch); /* seconds left on the level clock */

/* Makes the picture and text lists of the present frame; the number of
 * pictures. The lists stay valid until the next call or brim_watch_close. */
uint32_t brim_watch_scene(BrimWatch* watch);
const BrimSprite* brim_watch_sprites(const BrimWatch* watch);
uint32_t brim_watch_texts(const BrimWatch* watch);
const BrimText* brim_watch_text_list(const BrimWatch* watch);

#ifdef __cplusplus
}
#endif
