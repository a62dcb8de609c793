#pragma once
// A stop for tests (app/TestPause.h) where a view has just been put on screen: what the
// window asked of the display server reaches it first, so that a test acting at the stop
// finds the view drawn.
namespace qrvn::ui {

void PauseAfterDrawing(const char* point);

}  // namespace qrvn::ui
