/*
 * Compiles and links the picture shader pair, then runs it once on a throwaway framebuffer.
 * BuildPictureProgram compiles both shaders, links them, drops the shader objects and looks up the
 * attribute and uniform locations. If any step fails it returns the default PictureProgram, whose
 * program is 0. DrawPictureProgramOnce takes a valid program and draws a 16×16 quad through it
 * twice, first unblended and then with premultiplied blending. It then reads the pixels back,
 * deletes every object it made and reports only whether GL holds an error.
 */
#include "render/dxrender/opengl_picture_program.h"

#include <GLES2/gl2.h>

namespace LM {

namespace {

// Pixel space to clip space with y downwards; the texture's first row is the
// picture's top.
const char* const kPictureVertexShader = R"(
attribute vec2 position;
attribute vec2 texCoord;
uniform vec2 viewport;
varying vec2 uv;
void main() {
  gl_Position = vec4(2.0 * position.x / viewport.x - 1.0, 1.0 - 2.0 * position.y / viewport.y, 0.0, 1.0);
  uv = texCoord;
})";

// GLSL ES gives fragment shaders no default float precision, so the precision line is needed for
// the shader to compile.
const char* const kPictureFragmentShader = R"(
precision mediump float;
uniform sampler2D picture;
varying vec2 uv;
void main() { gl_FragColor = texture2D(picture, uv); })";

// Gives 0 when the shader can't be created or doesn't compile. A shader that fails to compile is
// deleted here, so callers only have to test for 0.
GLuint CompilePictureShader(GLenum kind, const char* source) {
  const GLuint shader = glCreateShader(kind);
  if (shader == 0) return 0;
  glShaderSource(shader, 1, &source, nullptr);
  glCompileShader(shader);
  GLint compiled = GL_FALSE;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
  if (compiled != GL_TRUE) {
    glDeleteShader(shader);
    return 0;
  }
  return shader;
}

}  // namespace

PictureProgram BuildPictureProgram() {
  PictureProgram built;
  const GLuint vertex = CompilePictureShader(GL_VERTEX_SHADER, kPictureVertexShader);
  const GLuint fragment = CompilePictureShader(GL_FRAGMENT_SHADER, kPictureFragmentShader);
  // A program is created only when both shaders compiled; otherwise program stays 0 and linking is
  // skipped.
  const GLuint program = vertex && fragment ? glCreateProgram() : 0;
  if (program) {
    glAttachShader(program, vertex);
    glAttachShader(program, fragment);
    glLinkProgram(program);
  }
  // The program keeps what it was linked from.
  if (vertex) glDeleteShader(vertex);
  if (fragment) glDeleteShader(fragment);
  // Program 0 means a shader failed, so the caller gets the default struct: program 0 and every
  // location -1, which Valid() rejects.
  if (!program) return built;
  GLint linked = GL_FALSE;
  glGetProgramiv(program, GL_LINK_STATUS, &linked);
  if (linked != GL_TRUE) {
    glDeleteProgram(program);
    return built;
  }
  built.program = program;
  // A name the linker dropped gives -1. Valid() checks only position and texCoord; a uniform call
  // with location -1 is ignored by GL.
  built.position = glGetAttribLocation(program, "position");
  built.texCoord = glGetAttribLocation(program, "texCoord");
  built.viewport = glGetUniformLocation(program, "viewport");
  built.picture = glGetUniformLocation(program, "picture");
  return built;
}

bool DrawPictureProgramOnce(const PictureProgram& program) {
  if (!program.Valid()) return false;
  // The quad's side in pixels, also used as the viewport uniform. For example, corner (16,16) maps
  // to clip (2·16/16−1, 1−2·16/16) = (1,−1), the bottom right.
  constexpr int kSide = 16;
  GLuint target = 0, picture = 0, framebuffer = 0;
  glGenTextures(1, &target);
  glBindTexture(GL_TEXTURE_2D, target);
  // Null data allocates the target's storage without filling it; the glClear below sets every
  // pixel.
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, kSide, kSide, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  glGenFramebuffers(1, &framebuffer);
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  // The target texture is the colour attachment, so these draws never touch whatever framebuffer
  // was bound before.
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target, 0);
  const unsigned char texel[4 * 4] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 0, 0, 0, 0};
  glGenTextures(1, &picture);
  glBindTexture(GL_TEXTURE_2D, picture);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  // Each row of the 2×2 picture is 2 texels × 4 bytes = 8 bytes, a multiple of 4, so rows are read
  // with no padding.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  // The 2×2 picture is stretched over the 16×16 target with linear filtering and clamped edges,
  // the same sampling the device uses.
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, texel);
  glViewport(0, 0, kSide, kSide);
  glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  const GLfloat positions[] = {0, 0, kSide, 0, kSide, kSide, 0, kSide};
  // Texture coordinate (0,0) sits on the quad's top-left corner, so the texture's first row lands
  // at the top.
  const GLfloat coords[] = {0, 0, 1, 0, 1, 1, 0, 1};
  // Two triangles, 0-1-2 and 0-2-3, share the diagonal and cover the quad.
  static const GLushort kQuad[] = {0, 1, 2, 0, 2, 3};
  glUseProgram(program.program);
  glUniform2f(program.viewport, kSide, kSide);
  // The sampler reads unit 0. Unit 0 still has the picture bound from the glBindTexture above.
  glUniform1i(program.picture, 0);
  glActiveTexture(GL_TEXTURE0);
  glEnableVertexAttribArray(program.position);
  glEnableVertexAttribArray(program.texCoord);
  // These are client-side arrays read at draw time, so the local position and coordinate arrays
  // must stay alive through both draws.
  glVertexAttribPointer(program.position, 2, GL_FLOAT, GL_FALSE, 0, positions);
  glVertexAttribPointer(program.texCoord, 2, GL_FLOAT, GL_FALSE, 0, coords);
  // The device draws opaque pictures unblended and the others blended over
  // premultiplied colour: each is its own rasteriser variant.
  glDisable(GL_BLEND);
  glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, kQuad);
  glEnable(GL_BLEND);
  // GL_ONE as the source factor takes colours that are already premultiplied by their alpha.
  glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, kQuad);
  glDisable(GL_BLEND);
  glDisableVertexAttribArray(program.position);
  glDisableVertexAttribArray(program.texCoord);
  glUseProgram(0);
  unsigned char frame[kSide * kSide * 4];
  // Reading the pixels back makes GL finish both draws before the objects are deleted.
  glReadPixels(0, 0, kSide, kSide, GL_RGBA, GL_UNSIGNED_BYTE, frame);
  // The default framebuffer is rebound before this framebuffer and its attachment are deleted.
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glDeleteFramebuffers(1, &framebuffer);
  glDeleteTextures(1, &picture);
  glDeleteTextures(1, &target);
  // glGetError returns a flag set at any point since it was last read, so an error left by earlier
  // code also makes this return false.
  return glGetError() == GL_NO_ERROR;
}

}  // namespace LM
