// stb_image_resize's code, which the program takes from Debian's libstb and the page compiles in.
#define STB_IMAGE_RESIZE_IMPLEMENTATION
#include <stb_image_resize.h>
