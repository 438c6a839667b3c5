#pragma once

namespace aktenhort::app {

// Before its first window, Qt Quick asks the platform whether OpenGL may run
// on a render thread. On X11 the answer comes from a throwaway OpenGL
// context, which loads the graphics driver: the longest single step of the
// start. beginGraphicsProbe() asks on a thread of its own while the
// application sets up and compiles its QML; finishGraphicsProbe() waits
// for the answer and must run before the first window is made.
void beginGraphicsProbe();
void finishGraphicsProbe();

} // namespace aktenhort::app
