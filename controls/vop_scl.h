// The skinned controls that the program's windows are built from:
//
//  - TBitBtnComponent (bit_btn_component.h), a custom-drawn push button that
//    tracks press, drag and release, and TBitMapBtn (bit_map_btn.h), the
//    picture button that draws each state as one frame of a picture strip
//    and can act as a toggle button;
//  - TScrollComponent (scroll_component.h), the knob/scroller control in
//    three kinds (horizontal bar, vertical bar, horizontal slider) with an
//    optional seven-segment number display on the bars;
//  - DrawLEDNumber (led_number.h), the seven-segment number routine of that
//    display;
//  - the event types they share (control_events.h).
//
// Properties follow one pattern: `Name()` reads, `SetName(value)` stores and
// repaints as the property requires. Events are plain callables that the
// owner assigns (`OnClick`, `OnMouseUp`, ...); an empty one is not called.
// Every control also emits `ParentMessage` on each release of the left or
// right button (2000 for the base button and the scroller, 2010 for the
// picture button); the program does not act on it.
#pragma once

#include "bit_btn_component.h"
#include "bit_map_btn.h"
#include "control_events.h"
#include "led_number.h"
#include "scroll_component.h"
