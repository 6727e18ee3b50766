#pragma once
// The one shader program the OpenGL device draws a picture with: a textured
// quad in pixel space, y downwards. Built where the context is made and
// drawn once there, so the rasteriser's code for it is generated before the
// first frame, off the window's thread when the context is made ahead.

namespace LM {

struct PictureProgram {
  unsigned program = 0;
  int position = -1;
  int texCoord = -1;
  int viewport = -1;
  int picture = -1;
  bool Valid() const { return program != 0 && position >= 0 && texCoord >= 0; }
};

// On the thread the context is current on: the built program, or an invalid
// one when it does not compile or link.
PictureProgram BuildPictureProgram();
// Draws a small quad through the program into a framebuffer of its own,
// opaque and blended, and reads it back: the draws the device makes.
// False on a GL error.
bool DrawPictureProgramOnce(const PictureProgram& program);

}  // namespace LM
