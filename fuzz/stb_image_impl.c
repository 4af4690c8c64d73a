// Fuzz builds only: stb_image compiled from the same header as the system's shared library and linked
// into the image targets, so that the sanitizers and the fuzzer's coverage see inside the decoder.
// The executable's own definitions are the ones the engine's texture code then calls.
#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>
