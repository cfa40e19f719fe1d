// The SDL functions the window presenter calls, forwarded to libSDL2, which is opened when a
// window is first asked for (see platform/lazy/lazy_library.h): a run on the terminal or
// headless never maps SDL and the fifty libraries it brings.
#include <SDL.h>

#include "platform/lazy/lazy_library.h"

namespace {

// Every wrapper below goes through this one object, so they share a single load state and a single
// error text. As a function-local static it is built on the first call rather than at program
// start, and C++ guarantees that happens once even with several threads.
vortline::lazy::LazyLibrary& Sdl() {
  static vortline::lazy::LazyLibrary library("libSDL2-2.0.so.0");
  return library;
}

using vortline::lazy::Forward;

}  // namespace

extern "C" {

// Without the library, initialising fails and the error says why; the presenter calls nothing
// else of SDL's before a successful start but hints and the error text.
int SDL_InitSubSystem(Uint32 flags) {
  // -1 is SDL's own failure value, so a missing library reaches the caller as an ordinary failed
  // start.
  if (!Sdl().Available()) return -1;
  // The string picks the symbol in the library and the template argument names the function
  // defined here. The compiler does not compare the two, so a new wrapper must keep them in step.
  return Forward<&SDL_InitSubSystem>(Sdl(), "SDL_InitSubSystem", flags);
}

const char* SDL_GetError(void) {
  if (!Sdl().Available()) return Sdl().Error().c_str();
  const char* text = Forward<&SDL_GetError>(Sdl(), "SDL_GetError");
  // A null from the library becomes an empty string, so callers can build a string from the result
  // unchecked.
  return text != nullptr ? text : "";
}

SDL_bool SDL_SetHint(const char* name, const char* value) {
  return Forward<&SDL_SetHint>(Sdl(), "SDL_SetHint", name, value);
}

int SDL_GetDisplayUsableBounds(int displayIndex, SDL_Rect* rect) {
  // Zero means success here, so -1 keeps a caller from using a `rect` nobody filled in.
  if (!Sdl().Available()) return -1;
  return Forward<&SDL_GetDisplayUsableBounds>(Sdl(), "SDL_GetDisplayUsableBounds", displayIndex,
                                              rect);
}

SDL_Window* SDL_CreateWindow(const char* title, int x, int y, int w, int h, Uint32 flags) {
  return Forward<&SDL_CreateWindow>(Sdl(), "SDL_CreateWindow", title, x, y, w, h, flags);
}

void SDL_DestroyWindow(SDL_Window* window) {
  Forward<&SDL_DestroyWindow>(Sdl(), "SDL_DestroyWindow", window);
}

void SDL_SetWindowTitle(SDL_Window* window, const char* title) {
  Forward<&SDL_SetWindowTitle>(Sdl(), "SDL_SetWindowTitle", window, title);
}

void SDL_RaiseWindow(SDL_Window* window) {
  Forward<&SDL_RaiseWindow>(Sdl(), "SDL_RaiseWindow", window);
}

SDL_Renderer* SDL_CreateRenderer(SDL_Window* window, int index, Uint32 flags) {
  return Forward<&SDL_CreateRenderer>(Sdl(), "SDL_CreateRenderer", window, index, flags);
}

// SDL frees a renderer's textures along with it, so SDL_DestroyTexture must come before this call,
// not after.
void SDL_DestroyRenderer(SDL_Renderer* renderer) {
  Forward<&SDL_DestroyRenderer>(Sdl(), "SDL_DestroyRenderer", renderer);
}

int SDL_GetRendererOutputSize(SDL_Renderer* renderer, int* w, int* h) {
  if (!Sdl().Available()) return -1;
  return Forward<&SDL_GetRendererOutputSize>(Sdl(), "SDL_GetRendererOutputSize", renderer, w, h);
}

SDL_Texture* SDL_CreateTexture(SDL_Renderer* renderer, Uint32 format, int access, int w, int h) {
  return Forward<&SDL_CreateTexture>(Sdl(), "SDL_CreateTexture", renderer, format, access, w, h);
}

void SDL_DestroyTexture(SDL_Texture* texture) {
  Forward<&SDL_DestroyTexture>(Sdl(), "SDL_DestroyTexture", texture);
}

// `pitch` is the bytes in one source row, not pixels: 640 pixels of 4 bytes give 2560. A null
// `rect` updates the whole texture.
int SDL_UpdateTexture(SDL_Texture* texture, const SDL_Rect* rect, const void* pixels, int pitch) {
  if (!Sdl().Available()) return -1;
  return Forward<&SDL_UpdateTexture>(Sdl(), "SDL_UpdateTexture", texture, rect, pixels, pitch);
}

int SDL_SetRenderDrawColor(SDL_Renderer* renderer, Uint8 r, Uint8 g, Uint8 b, Uint8 a) {
  if (!Sdl().Available()) return -1;
  return Forward<&SDL_SetRenderDrawColor>(Sdl(), "SDL_SetRenderDrawColor", renderer, r, g, b, a);
}

int SDL_RenderClear(SDL_Renderer* renderer) {
  if (!Sdl().Available()) return -1;
  return Forward<&SDL_RenderClear>(Sdl(), "SDL_RenderClear", renderer);
}

int SDL_RenderCopy(SDL_Renderer* renderer, SDL_Texture* texture, const SDL_Rect* srcrect,
                   const SDL_Rect* dstrect) {
  if (!Sdl().Available()) return -1;
  return Forward<&SDL_RenderCopy>(Sdl(), "SDL_RenderCopy", renderer, texture, srcrect, dstrect);
}

// The back buffer's contents are undefined after this, so each frame starts again from
// SDL_RenderClear.
void SDL_RenderPresent(SDL_Renderer* renderer) {
  Forward<&SDL_RenderPresent>(Sdl(), "SDL_RenderPresent", renderer);
}

// Non-zero means an event was fetched, so the -1 used above would read as one here.
int SDL_PollEvent(SDL_Event* event) {
  return Forward<&SDL_PollEvent>(Sdl(), "SDL_PollEvent", event);
}

int SDL_WaitEvent(SDL_Event* event) {
  return Forward<&SDL_WaitEvent>(Sdl(), "SDL_WaitEvent", event);
}

// 0 covers both a timeout and an error.
int SDL_WaitEventTimeout(SDL_Event* event, int timeout) {
  return Forward<&SDL_WaitEventTimeout>(Sdl(), "SDL_WaitEventTimeout", event, timeout);
}

const char* SDL_GetCurrentVideoDriver(void) {
  return Forward<&SDL_GetCurrentVideoDriver>(Sdl(), "SDL_GetCurrentVideoDriver");
}

// SDL counts starts per subsystem, so each successful SDL_InitSubSystem needs one matching call.
void SDL_QuitSubSystem(Uint32 flags) {
  Forward<&SDL_QuitSubSystem>(Sdl(), "SDL_QuitSubSystem", flags);
}

}  // extern "C"
