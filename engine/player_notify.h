// How the player tells its window about beats, tempo changes, loop passes and
// the end of a play: a message posted to a notification target.
#pragma once

#include <cstdint>

// The window message that carries every player notification.
inline constexpr uint32_t PM_PLAYER = 1001;

// Notification codes (the message's first parameter) and their values (the
// second).
inline constexpr int32_t PN_BLINK = 1002; // lamp number * 65536 + accent flag
inline constexpr int32_t PN_TEMPO = 1003; // the new tempo
inline constexpr int32_t PN_END = 1004;   // 0
inline constexpr int32_t PN_LOOP = 1005;  // loop passes left before this one
// 0. The play has ended on an error in the timing thread (an output or the
// notification target failed): TVop_Player::PlayError() tells why, and
// PN_END follows.
inline constexpr int32_t PN_ERROR = 1006;

// The value of PN_BLINK, and its two parts.
constexpr int32_t BlinkValue(int32_t lamp, int32_t accent) { return lamp * 65536 + accent; }
constexpr int32_t BlinkLamp(int32_t value) { return value / 65536; }
constexpr int32_t BlinkAccent(int32_t value) { return value % 65536; }

// The receiver of the player's notifications, usually the main window.
class TPlayerNotify {
public:
    virtual ~TPlayerNotify() = default;
    // Posts message `message` (always PM_PLAYER) with `code` and `value`. Called
    // on the timing thread as well as on the window thread: it must return at
    // once, never wait for the window, and keep the order of the posts.
    virtual void PostMessage(uint32_t message, int32_t code, int32_t value) = 0;
};
